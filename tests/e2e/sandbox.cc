/*
 * Builds the sandbox on disk and drives a run inside it. The constructor lays out the folder tree
 * and copies the program. A full run is then prepared by AddResources, PutSignedPackage, Serve and
 * WriteConfig, in that order. WriteConfig and Events dereference server_, so Serve must come
 * before either. Run starts the program with the sandbox's user folders in current_dir(), and Log
 * and AllLogs read the log files it leaves next to itself.
 */
#include "sandbox.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

#include <nlohmann/json.hpp>

#include "support/analytics_events.h"
#include "support/child_process.h"
#include "support/signing_certs.h"

namespace tarvo::e2e {

namespace fs = std::filesystem;
using tarvo::test::read_file;
using tarvo::test::write_file;

Sandbox::Sandbox() {
  // mark("") is the marks folder itself, so it exists before any package writes a mark into it.
  for (const std::string& folder :
       {bin(), current_dir(), www(), config_home(), data_home(), cache_home(), temp_dir(), mark("")}) {
    fs::create_directories(folder);
  }
  fs::copy_file(TARVO_PROGRAM_PATH, program());
}

std::map<std::string, std::string> Sandbox::environment() const {
  return {{"XDG_CONFIG_HOME", config_home()},
          {"XDG_DATA_HOME", data_home()},
          {"XDG_CACHE_HOME", cache_home()},
          {"TMPDIR", temp_dir()}};
}

std::vector<std::string> Sandbox::command(const std::vector<std::string>& arguments) const {
  std::vector<std::string> argv{program()};
  argv.insert(argv.end(), arguments.begin(), arguments.end());
  return argv;
}

// Blocks until the program ends or timeout_seconds pass; the quit-question test runs this on its
// own thread for that reason.
tarvo::test::ProcessResult Sandbox::Run(const std::vector<std::string>& arguments, int timeout_seconds) const {
  return tarvo::test::run_process(command(arguments), timeout_seconds, environment(), current_dir());
}

void Sandbox::AddResources() {
  fs::create_directories(bin() + "/resource");
  for (const auto& entry : fs::directory_iterator(std::string(TARVO_RUN_DIR) + "/resource")) {
    const std::string name = entry.path().filename().string();
    // Both files are skipped here: WriteConfig writes its own configuration, and the bundle of
    // roots is rebuilt just below.
    if (name == "config_def.json" || name == "cacert.pem") continue;
    fs::copy_file(entry.path(), resource(name));
  }
  // The build's bundle with the test signer's trusted certificate appended after it, so the
  // program accepts the signed package.
  write_file(resource("cacert.pem"), read_file(std::string(TARVO_RUN_DIR) + "/resource/cacert.pem") +
                                         read_file(tarvo::test::SigningCerts::shared().trusted()));
}

std::string Sandbox::PutSignedPackage(const std::string& content) const {
  const std::string path = www() + kPackagePath;
  write_file(path, content);
  tarvo::test::SigningCerts::shared().sign(path);
  return path;
}

void Sandbox::Serve(const tarvo::test::Route& package, long long package_size, int answer_delay_ms) {
  tarvo::test::TestServerOptions options;
  options.root = www();
  // emplace replaces any earlier server, so a second Serve starts a fresh server with only the new
  // routes.
  server_.emplace(options);
  tarvo::test::Route sink;
  sink.path = "/api/analytics";
  sink.body = "ok";
  tarvo::test::Route answer;
  answer.path = kConfigPath;
  answer.content_type = "application/json";
  answer.delay_ms = answer_delay_ms;
  const nlohmann::json info = {{"linux",
                                {{"official",
                                  {{"href", server_->url(kPackagePath)},
                                   {"version", kOfferedVersion},
                                   {"install_package_size", package_size},
                                   {"total_size", 1 << 20}}}}}};
  // info is dumped to text and placed as a JSON string inside conf_value, so the answer carries
  // JSON nested within a string field.
  answer.body = nlohmann::json{{"errno", 0}, {"data", {{"conf_value", {{"info", info.dump()}}}}}}.dump();
  server_->add_routes({package, sink, answer});
}

void Sandbox::WriteConfig() const {
  nlohmann::json config =
      nlohmann::json::parse(read_file(std::string(TARVO_SOURCE_DIR) + "/resource/config_def.json"));
  config["common"]["url"] = server_->url(kConfigPath);
  config["common"]["analytics_host"] = "127.0.0.1:" + std::to_string(server_->port());
  config["common"]["default_download_url"] = "";
  config["common"]["service_agreement"] = server_->url("/agreement.html");
  write_file(resource("config_def.json"), config.dump(2));
}

void Sandbox::RegisterClient(const std::string& version) const {
  fs::create_directories(old_client_dir());
  const std::string tool = std::string(TARVO_RUN_DIR) + "/tarvo-registry";
  const std::string key = "Software\\Tarvo\\TarvoOrvistel";
  for (const std::vector<std::string>& command :
       {std::vector<std::string>{tool, "set-wide", key, "installDir", old_client_dir()},
        std::vector<std::string>{tool, "set-string", key, "Version", version}}) {
    const auto result = tarvo::test::run_process(command, 10, environment());
    // ASSERT_EQ returns from this void method on failure, so the Version entry is not written if
    // setting installDir fails.
    ASSERT_EQ(result.exit_code, 0) << result.output;
  }
}

std::vector<std::string> Sandbox::Events() const { return tarvo::test::analytics_events(*server_); }

namespace {

std::vector<std::string> log_files(const std::string& folder) {
  std::vector<std::string> found;
  for (const auto& entry : fs::directory_iterator(folder)) {
    const std::string name = entry.path().filename().string();
    // The size check needs a name longer than the eight-character suffix. For example "x_log.log"
    // is kept, while a file named exactly "_log.log" is not.
    if (name.size() > 8 && name.compare(name.size() - 8, 8, "_log.log") == 0) found.push_back(entry.path().string());
  }
  return found;
}

}  // namespace

std::string Sandbox::Log() const {
  const std::vector<std::string> found = log_files(bin());
  // directory_iterator order is unspecified, so with several log files the one read here is
  // arbitrary; AllLogs reads them all.
  return found.empty() ? "" : read_file(found.front());
}

std::string Sandbox::AllLogs() const {
  std::string text;
  for (const std::string& path : log_files(bin())) text += read_file(path);
  return text;
}

void run_as_nobody(const std::string& home, std::map<std::string, std::string>* environment,
                   std::vector<std::string>* argv) {
  fs::create_directories(home);
  (*environment)["HOME"] = home;
  // The X cookie is copied under the new HOME and XAUTHORITY is pointed at the copy, so the
  // switched user can still reach the display.
  if (const char* cookie = std::getenv("XAUTHORITY")) {
    write_file(home + "/Xauthority", read_file(cookie));
    (*environment)["XAUTHORITY"] = home + "/Xauthority";
  }
  // The prefix turns the program's command into arguments of setpriv, which switches to kNobody's
  // uid and gid and drops supplementary groups.
  argv->insert(argv->begin(), {"setpriv", "--reuid=" + std::to_string(kNobody), "--regid=" + std::to_string(kNobody),
                               "--clear-groups"});
}

}  // namespace tarvo::e2e
