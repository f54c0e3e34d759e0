#include "base/download_manager/engine_options.h"

EngineOptions engine_session_options(const std::string& log_file, const std::string& ca_certificate,
                                     const std::string& download_folder) {
  return {
      // The user's aria2.conf is for their own downloads: read, it could
      // add downloads, listen for peers or send ours through a proxy.
      {"no-conf", "true"},
      // Problems only; the default logs every request.
      {"log-level", "warn"},
      // Empty: no log.
      {"log", log_file},
      // Servers are checked against the bundle the HTTP requests use too.
      {"check-certificate", "true"},
      {"ca-certificate", ca_certificate},
      // The default is the current folder.
      {"dir", download_folder},
      // A metalink or torrent answer is saved as the file it is, rather
      // than followed to other files and to peers.
      {"follow-metalink", "false"},
      {"follow-torrent", "false"},
      // ~/.netrc is read by default and would hand its passwords to servers.
      {"no-netrc", "true"},
      // From scratch, under our name: a file or control file already there
      // is written over rather than resumed or renamed around.
      {"allow-overwrite", "true"},
      {"auto-file-renaming", "false"},
      {"remove-control-file", "true"},
      // Received data goes straight to the file (the system's page cache)
      // rather than through the engine's 16 MiB cache, which copies and
      // sorts it first: less CPU on a fast link and less memory.
      {"disk-cache", "0"},
  };
}
