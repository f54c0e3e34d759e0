#include "base/install/install_app.h"

#include <chrono>
#include <system_error>
#include <vector>

#include "base/install/install_command_line.h"
#include "base/log/log.h"
#include "base/platform/code_signature.h"
#include "base/platform/file.h"
#include "base/platform/module.h"
#include "base/platform/process.h"
#include "base/system/command_line.h"
#include "base/system/system_helpers.h"

InstallApp::InstallApp() : trustedCertificates(get_resource_dir() + "cacert.pem") {}

InstallApp::~InstallApp() { JoinThread(); }

void InstallApp::Init(const std::string& packagePath, const std::string& installFolder, const bool& defaultViewer,
                      const bool& officePlugin, const bool& restartExplorer) {
  TARVO_CHECK_THREAD(uiThread);
  this->packagePath = tarvo::platform::native_path(packagePath);
  this->installFolder = installFolder;
  this->defaultViewer = defaultViewer;
  this->officePlugin = officePlugin;
  this->restartExplorer = restartExplorer;
}

bool InstallApp::Start() {
  TARVO_CHECK_THREAD(uiThread);
  if (IsRunning()) {
    log_write(LOG_ERROR, "ProcessManager: A process is already running. Cannot init a new one.");
    return false;
  }
  if (packagePath.empty()) {
    log_write(LOG_ERROR, "ProcessManager: Executable path is not set.");
    return false;
  }
  if (installFolder.empty()) {
    log_write(LOG_ERROR, "ProcessManager: Install folder is not set.");
    return false;
  }
  // A run that has ended may still own its thread; replacing a joinable
  // thread would end the program.
  JoinThread();
  promise = std::promise<int>();
  future = promise.get_future();
  exitCode = -1;
  try {
    thread = std::make_unique<std::thread>(&InstallApp::Run, this);
  } catch (const std::system_error& error) {
    log_write(LOG_ERROR, "ProcessManager: cannot start the install thread: %s", error.what());
    future = std::future<int>();
    return false;
  }
  return true;
}

bool InstallApp::IsRunning() const {
  TARVO_CHECK_THREAD(uiThread);
  if (!future.valid()) return false;
  return future.wait_for(std::chrono::seconds(0)) != std::future_status::ready;
}

int InstallApp::GetExitCode() {
  TARVO_CHECK_THREAD(uiThread);
  if (!future.valid()) return 0;
  int code = -1;
  try {
    code = future.get();
  } catch (const std::future_error& error) {
    log_write(LOG_ERROR, "Error getting exit code from future: %s", error.what());
    code = -1;
  }
  JoinThread();
  return code;
}

int InstallApp::DeletePackage() {
  TARVO_CHECK_THREAD(uiThread);
  return tarvo::platform::remove_file(packagePath) ? 0 : -1;
}

void InstallApp::JoinThread() {
  if (thread && thread->joinable()) thread->join();
  thread.reset();
}

void InstallApp::Run() {
  const std::string line =
      build_install_command_line(packagePath, installFolder, defaultViewer, officePlugin, restartExplorer);
  log_write(LOG_INFO, "install cmd: %s", line.c_str());

  // Checked and started through one open file, sealed first, so that
  // neither a file put in its place nor a change to it after the check is
  // ever what runs.
  tarvo::platform::Result<tarvo::platform::ProgramFile> opened = tarvo::platform::ProgramFile::open(packagePath);
  tarvo::platform::Status check = opened.status();
  if (check.ok()) check = opened.value().seal();
  if (check.ok()) check = tarvo::platform::check_code_signature(opened.value(), trustedCertificates);
  if (!check.ok()) {
    log_write(LOG_ERROR, "ProcessManager: package refused by the code signature check, not started: %s (%s)",
              check.message().c_str(), packagePath.c_str());
    promise.set_value(-1);
    return;
  }
  tarvo::platform::ProgramFile& program = opened.value();

  // A Windows package gets the line just logged, byte for byte: packages
  // read their raw command line. A POSIX package gets the switches split
  // by the same rules, after the file just checked under its own name,
  // which the line's first token cannot carry when it holds a quote.
  std::vector<std::string> arguments = {packagePath};
  const std::vector<std::string> switches =
      split_utf8_command_line_arguments(build_install_switches(installFolder, defaultViewer, officePlugin, restartExplorer));
  arguments.insert(arguments.end(), switches.begin(), switches.end());
  tarvo::platform::Result<tarvo::platform::Process> process = program.start(line, arguments);
  program.close();
  if (!process.ok()) {
    log_write(LOG_ERROR, "Failed to start process. Error: %d", static_cast<int>(process.status().system_error()));
    if (!process.status().message().empty()) {
      log_write(LOG_ERROR, "ProcessManager: %s", process.status().message().c_str());
    }
    promise.set_value(-1);
    return;
  }
  const int code = process.value().wait();
  log_write(LOG_INFO, "Process exited with code: %d", code);
  exitCode = code;
  promise.set_value(code);
}
