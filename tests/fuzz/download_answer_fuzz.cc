// libFuzzer target: the download-configuration answer parser. Any input may
// fail with std::exception (that is the parser's contract); anything else
// escaping, a crash or a sanitizer report is a finding.
#include <cstddef>
#include <cstdint>
#include <exception>
#include <string>

#include "downloadConfig/download_answer.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string answer(reinterpret_cast<const char*>(data), size);
  // The seeds use platform "P" and channel "C"; "default" covers the rest.
  const ConfigLookup lookup = [](const std::string& key) -> std::string {
    if (key == "platform") return "P";
    if (key == "channel") return "C";
    return "";
  };
  try {
    const DownloadInfo info = parse_download_answer(answer, lookup);
    (void)info;
  } catch (const std::exception&) {
  }
  return 0;
}
