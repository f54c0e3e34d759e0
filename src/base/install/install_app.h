#pragma once

#include <future>
#include <memory>
#include <string>
#include <thread>

#include "base/foundation/thread_checker.h"

// Runs the downloaded installer package with the install folder and the
// three options as switches, on a thread of its own, and hands its exit code
// back through a promise. The progress page owns one object per install and
// calls every public operation on the UI thread; Run is the install thread.
//
// Before the package is started its code signature must be trusted (see
// tarvo::platform::check_code_signature). The package is opened once,
// sealed (its write permissions taken away and, where the system can, its
// bytes held in a copy nobody can change), then checked and started through
// what is open (tarvo::platform::ProgramFile), so neither a file renamed
// over its path nor a write into it meanwhile ever runs; a symbolic link, a
// FIFO, a folder, a file with a second name, another user's file and a file
// in a folder others may change are not packages. A refused, missing or unstartable
// package, and one ended by a signal, give exit code -1 ("no exit code").
// The destructor waits for the package to end.
class InstallApp {
 public:
  InstallApp();
  ~InstallApp();
  InstallApp(const InstallApp&) = delete;
  InstallApp& operator=(const InstallApp&) = delete;

  // Stores the package path, the install folder (UTF-8) and the options.
  void Init(const std::string& packagePath, const std::string& installFolder, const bool& defaultViewer,
            const bool& officePlugin, const bool& restartExplorer);
  // True when the install thread was started; false (and an ERROR line)
  // while a run is in progress, without a package path, or without an
  // install folder (the package would pick a folder of its own).
  bool Start();
  // True while a started run has not handed over its exit code. Never waits.
  bool IsRunning() const;
  // The exit code; valid once IsRunning has turned false after a Start.
  int GetExitCodeValue() const {
    TARVO_CHECK_THREAD(uiThread);
    return exitCode;
  }
  // Waits for the run's exit code and joins the thread; 0 without a Start.
  int GetExitCode();
  // 0 when the package file was removed, -1 otherwise.
  int DeletePackage();

  // The PEM file whose certificates a package's signature must chain to;
  // the resource folder's "cacert.pem" unless set. Before Start.
  void SetTrustedCertificates(const std::string& pemPath) {
    TARVO_CHECK_THREAD(uiThread);
    trustedCertificates = pemPath;
  }

 private:
  void Run();
  void JoinThread();

  std::string packagePath;
  std::string installFolder;
  bool defaultViewer = true;
  bool officePlugin = false;
  bool restartExplorer = false;
  std::string trustedCertificates;
  std::unique_ptr<std::thread> thread;
  std::promise<int> promise;
  std::future<int> future;
  int exitCode = -1;
  tarvo::skorvel::base::foundation::ThreadChecker uiThread;  // the maker's
};
