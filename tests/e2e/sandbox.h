#pragma once

#include <map>
#include <optional>
#include <string>
#include <vector>

#include "support/child_process.h"
#include "support/temp_dir.h"
#include "support/test_server.h"

namespace tarvo::e2e {

// Where the package is served and the version the download configuration
// offers.
inline const char* const kPackagePath = "/packages/TarvoSkorvelSetup.bin";
inline const char* const kConfigPath = "/api/downloadconfig";
inline const char* const kOfferedVersion = "7.60.0";

// The real program as a user meets it, in a temporary folder removed with
// the object: a copy of the program alone in its program folder, user
// folders of its own (registry store, data, cache, temporary files) and a
// current folder to start it in. The steps below add, on request, what a
// whole run needs: the build's resources, a signed package and a local
// server holding the download configuration, the package and the analytics
// sink, and a configuration file that points at that server.
class Sandbox {
 public:
  Sandbox();
  Sandbox(const Sandbox&) = delete;
  Sandbox& operator=(const Sandbox&) = delete;

  const std::string& root() const { return root_.path(); }
  // root() + "/" + name
  std::string file(const std::string& name) const { return root_.file(name); }
  std::string bin() const { return root_.file("bin"); }
  std::string program() const { return bin() + "/TarvoSkorvelInstaller"; }
  std::string resource(const std::string& name) const { return bin() + "/resource/" + name; }
  std::string current_dir() const { return root_.file("cwd"); }
  std::string www() const { return root_.file("www"); }
  std::string config_home() const { return root_.file("config"); }
  std::string data_home() const { return root_.file("data"); }
  std::string cache_home() const { return root_.file("cache"); }
  std::string temp_dir() const { return root_.file("tmp"); }
  // Named like the default so that the set-up page keeps it as it is.
  std::string old_client_dir() const { return root_.file("old/TarvoSkorvel"); }
  // The default install folder, in the user's data folder, which exists;
  // the install folder does not until the package makes it.
  std::string install_dir() const { return data_home() + "/tarvo/TarvoSkorvel"; }
  // Where the program makes its download folder for each run.
  std::string download_folders() const { return cache_home() + "/tarvo/downloads"; }
  // A file in a folder of its own through which a package and the test
  // talk: a package marks that it runs, the test gives it the go-ahead.
  std::string mark(const std::string& name) const { return root_.file("marks/" + name); }

  // The user folders as the program finds them.
  std::map<std::string, std::string> environment() const;
  // The program's command line with these arguments.
  std::vector<std::string> command(const std::vector<std::string>& arguments) const;
  // Runs the program to its end with environment() in current_dir().
  tarvo::test::ProcessResult Run(const std::vector<std::string>& arguments, int timeout_seconds) const;

  // The build's resource folder without its configuration; the bundle of
  // trusted roots also holds the signer's test CA, as a real bundle would
  // carry the maker's root.
  void AddResources();
  // Writes the package under www() at kPackagePath, signs it and returns
  // its path.
  std::string PutSignedPackage(const std::string& content) const;
  // Starts the server on www() with the package route, the analytics sink
  // and the download configuration's answer, which offers kOfferedVersion
  // of package_size bytes at kPackagePath after answer_delay_ms.
  void Serve(const tarvo::test::Route& package, long long package_size, int answer_delay_ms = 0);
  // The default configuration, pointed at the server.
  void WriteConfig() const;
  // A client registered by an earlier install in old_client_dir().
  void RegisterClient(const std::string& version) const;

  // The server and the analytics events it received; after Serve.
  tarvo::test::TestServer& server() { return *server_; }
  std::vector<std::string> Events() const;
  // The program's log file next to it; "" while there is none.
  std::string Log() const;
  // Every log file next to it, one after another (runs started in one
  // second share one).
  std::string AllLogs() const;

 private:
  tarvo::test::TempDir root_;
  std::optional<tarvo::test::TestServer> server_;
};

// The user "nobody", for runs in which a folder must not be writable: root
// writes anywhere.
inline constexpr unsigned kNobody = 65534;

// Makes the command run as that user, with HOME at `home` (made here) and
// the X server's cookie copied there for that user to read. The caller
// hands the folders of the run to that user.
void run_as_nobody(const std::string& home, std::map<std::string, std::string>* environment,
                   std::vector<std::string>* argv);

}  // namespace tarvo::e2e
