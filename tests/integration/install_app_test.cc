/*
 * Runs shell-script packages through InstallApp and checks what reaches them and what comes back:
 * the switch list, the exit code, log lines and file mode, and the refusal of packages that fail
 * the signature check or are not a lone regular file in a folder only its owner can change. Each
 * package built by make_package writes its $0 and arguments, NUL-separated, to args_file(), so a
 * missing args file means it never ran. prepare sets the certificates and the Init arguments
 * before Start, and wait_until_done polls IsRunning until the run ends.
 */
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

#include "base/install/install_app.h"
#include "install_packages.h"
#include "support/log_capture.h"
#include "support/signing_certs.h"
#include "support/temp_dir.h"

namespace {

using tarvo::test::after_program;
using tarvo::test::file_exists;
using tarvo::test::LogCapture;
using tarvo::test::read_file;
using tarvo::test::sh_quote;
using tarvo::test::split_nul;
using tarvo::test::write_file;

using InstallAppTest = tarvo::test::InstallPackageTest;

TEST_F(InstallAppTest, PackageReceivesFolderAndOptionsAsArguments) {
  const std::string folder = dir.file("Program Files/Tärvö 云盘");
  const std::string package = make_package(dir.file("下载 目录.bin"), 0);
  // Starting world-writable shows that the run takes the write bits away, not merely that it adds
  // none.
  ASSERT_EQ(chmod(package.c_str(), 0666), 0);
  LogCapture log;
  InstallApp app;
  prepare(app, package, folder, true, false, true);
  ASSERT_TRUE(app.Start());
  ASSERT_TRUE(wait_until_done(app));
  EXPECT_EQ(app.GetExitCodeValue(), 0);
  // Made executable for its owner, and writable by nobody any more.
  struct stat info {};
  ASSERT_EQ(stat(package.c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0544u);

  // $0 is the interpreter's name for the opened file; what it names is
  // tested where the file is swapped.
  const std::vector<std::string> expected = {"/I", " ", "/S", folder, "/P", "1", "/O", "0", "/E", "1"};
  // after_program drops $0, leaving ten arguments; the viewer, office and explorer flags true,
  // false, true become /P 1, /O 0, /E 1.
  EXPECT_EQ(after_program(split_nul(read_file(args_file()))), expected);
  EXPECT_TRUE(log.contains("install cmd: \"" + package + "\" /I \" \" /S \"" + folder +
                           "\" /P \"1\" /O \"0\" /E \"1\""));
  EXPECT_TRUE(log.contains("Process exited with code: 0"));

  // Removed under the same non-ASCII name; a second removal finds nothing.
  EXPECT_EQ(app.DeletePackage(), 0);
  EXPECT_FALSE(file_exists(package));
  EXPECT_EQ(app.DeletePackage(), -1);
}

TEST_F(InstallAppTest, OptionValuesFollowTheFlags) {
  struct Case {
    bool viewer, office, explorer;
    std::vector<std::string> values;
  } cases[] = {
      {false, false, false, {"0", "0", "0"}},
      {true, false, false, {"1", "0", "0"}},
      {false, true, false, {"0", "1", "0"}},
  };
  // One package serves every case: each run rewrites args_file(), so each case reads only its own
  // arguments.
  const std::string package = make_package(dir.file("setup.bin"), 0);
  for (const Case& c : cases) {
    InstallApp app;
    prepare(app, package, "/opt/a b", c.viewer, c.office, c.explorer);
    ASSERT_TRUE(app.Start());
    // GetExitCode is read straight after Start, with no wait_until_done, and the args file is read
    // after it, so the test relies on it returning only once the run has ended.
    EXPECT_EQ(app.GetExitCode(), 0);
    const std::vector<std::string> args = split_nul(read_file(args_file()));
    // Eleven entries: $0 at 0, then /I, the blank, /S, the folder, and /P at 5, so the values of
    // /P, /O and /E sit at 6, 8 and 10.
    ASSERT_EQ(args.size(), 11u);
    EXPECT_EQ((std::vector<std::string>{args[6], args[8], args[10]}), c.values);
  }
}

TEST_F(InstallAppTest, ExitCodeComesBack) {
  for (int code : {0, 3, 8}) {
    const std::string package = make_package(dir.file("exit" + std::to_string(code) + ".bin"), code);
    LogCapture log;
    InstallApp app;
    prepare(app, package);
    ASSERT_TRUE(app.Start());
    ASSERT_TRUE(wait_until_done(app));
    EXPECT_EQ(app.GetExitCodeValue(), code);
    EXPECT_EQ(app.GetExitCode(), code);
    EXPECT_TRUE(log.contains("Process exited with code: " + std::to_string(code))) << code;
  }
}

TEST_F(InstallAppTest, PackagesThatFailTheSignatureCheckAreNeverStarted) {
  struct Case {
    const char* what;
    const char* signer;  // "" leaves the package unsigned
    bool tamper;
  } cases[] = {
      {"unsigned", "", false},
      {"tampered", "signer", true},
      {"expired", "expired", false},
      {"server certificate", "server", false},
      {"unrelated CA", "other_signer", false},
  };
  for (const Case& c : cases) {
    const std::string package = make_package(dir.file("refused.bin"), 0, "", c.signer);
    // Tampering comes after signing: the first 'e' of "exit 0" becomes 'E', so the bytes no longer
    // match what was signed.
    if (c.tamper) {
      std::string bytes = read_file(package);
      bytes[bytes.find("exit 0")] = 'E';
      write_file(package, bytes);
    }
    LogCapture log;
    InstallApp app;
    prepare(app, package);
    ASSERT_TRUE(app.Start()) << c.what;
    ASSERT_TRUE(wait_until_done(app)) << c.what;
    // -1 together with no args file and no exit line in the log shows the package was refused
    // before starting, not started and then failed.
    EXPECT_EQ(app.GetExitCodeValue(), -1) << c.what;
    EXPECT_FALSE(file_exists(args_file())) << c.what << ": the package ran";
    EXPECT_TRUE(log.contains("[ERROR] ProcessManager: package refused by the code signature check")) << c.what;
    EXPECT_FALSE(log.contains("Process exited with code")) << c.what;
  }
}

TEST_F(InstallAppTest, PackagesThatCannotRunGiveMinusOne) {
  {
    LogCapture log;
    InstallApp app;
    // A path that does not exist still gets past Start, which returns true; the failure comes
    // inside the run.
    prepare(app, dir.file("missing.bin"));
    ASSERT_TRUE(app.Start());
    ASSERT_TRUE(wait_until_done(app));
    EXPECT_EQ(app.GetExitCodeValue(), -1);
    EXPECT_TRUE(log.contains("cannot open the file"));
  }
  {
    // Signed, but not a program the system can start.
    const std::string package = dir.file("not a program.bin");
    write_file(package, "just data\n");
    // Signed so that the refusal can only come from starting it: a file with no #! line and no
    // executable format makes exec fail with ENOEXEC.
    certs->sign(package);
    LogCapture log;
    InstallApp app;
    prepare(app, package);
    ASSERT_TRUE(app.Start());
    ASSERT_TRUE(wait_until_done(app));
    EXPECT_EQ(app.GetExitCodeValue(), -1);
    EXPECT_TRUE(log.contains("[ERROR] Failed to start process. Error: 8"));  // ENOEXEC
  }
}

// A quote in the file name ends the line's first token early; the file
// started must still be the one whose signature was checked.
TEST_F(InstallAppTest, StartsTheCheckedFileWhateverItsName) {
  const std::string planted_marker = dir.file("planted ran");
  const std::string planted = dir.file("a");
  // If the command line were cut at the quote, its first token would be dir/a, this script, which
  // leaves the planted marker.
  write_file(planted, "#!/bin/sh\n: > " + sh_quote(planted_marker) + "\n");
  ASSERT_EQ(chmod(planted.c_str(), 0755), 0);
  const std::string package = make_package(dir.file("a\" b.bin"), 7);
  InstallApp app;
  prepare(app, package);
  ASSERT_TRUE(app.Start());
  // 7 is the package's own code, and the missing marker shows the planted script did not run in
  // its place.
  EXPECT_EQ(app.GetExitCode(), 7);
  EXPECT_FALSE(file_exists(planted_marker));
  // Nor does the quote shift the switches.
  const std::vector<std::string> expected = {"/I", " ", "/S", "/opt/tarvo", "/P", "1", "/O", "0", "/E", "0"};
  EXPECT_EQ(after_program(split_nul(read_file(args_file()))), expected);
}

// Folder names a user may pick on Linux, each of which must arrive as the
// one argument after /S.
TEST_F(InstallAppTest, AwkwardFoldersReachThePackageWhole) {
  const std::string package = make_package(dir.file("setup.bin"), 0);
  // Quotes that would close an argument and open a new switch, backslashes before a quote or at
  // the end, a newline and a tab, and a pair of quotes alone.
  const std::string folders[] = {
      dir.file("a\" /S \"b"),
      dir.file("x\\\" /P \"0"),
      dir.file("trailing\\"),
      dir.file("two\\\\"),
      dir.file("line\nbreak\tand tab"),
      dir.file("\"\""),
  };
  for (const std::string& folder : folders) {
    InstallApp app;
    prepare(app, package, folder, false, true, false);
    ASSERT_TRUE(app.Start());
    EXPECT_EQ(app.GetExitCode(), 0) << folder;
    const std::vector<std::string> expected = {"/I", " ", "/S", folder, "/P", "0", "/O", "1", "/E", "0"};
    EXPECT_EQ(after_program(split_nul(read_file(args_file()))), expected) << folder;
  }
}

// The signature check opens the package before it reads the trusted
// certificates. Served through a FIFO, they hold the run right after the
// package was opened, which is where a local process swaps the file or
// writes into it (through a descriptor it opened while it could).
TEST_F(InstallAppTest, AFileSwappedInOrRewrittenDuringTheCheckNeverRuns) {
  for (const bool in_place : {false, true}) {
    const char* what = in_place ? "rewritten in place" : "renamed over";
    const std::string copy = dir.file("what ran");
    const std::string swapped_marker = dir.file("swapped ran");
    // The package copies the file it runs as, through $0, into copy, so what ran can be compared
    // with the bytes that were checked.
    const std::string package = make_package(dir.file("setup.bin"), 6, "cat \"$0\" > " + sh_quote(copy));
    const std::string checked_bytes = read_file(package);
    const std::string swapped = dir.file("swapped.bin");
    const std::string swapped_bytes = "#!/bin/sh\n: > " + sh_quote(swapped_marker) + "\nexit 4\n";
    write_file(swapped, swapped_bytes);
    ASSERT_EQ(chmod(swapped.c_str(), 0755), 0);
    // Opened before Start, while the file can still be written, to stand for a descriptor a local
    // process already holds.
    const int writer = open(package.c_str(), O_WRONLY | O_CLOEXEC);
    ASSERT_GE(writer, 0);
    const std::string certificates = dir.file("certificates");
    ASSERT_EQ(mkfifo(certificates.c_str(), 0600), 0);

    InstallApp app;
    app.SetTrustedCertificates(certificates);
    // Init is called directly instead of prepare so that the certificate path is the FIFO rather
    // than certs->trusted().
    app.Init(package, "/opt/tarvo", true, false, false);
    ASSERT_TRUE(app.Start());
    // A FIFO opens for writing once its reader has opened it.
    int feed = -1;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    // A non-blocking open for writing fails while no reader has the FIFO open, so the first
    // success marks the moment the check reads the certificates, with the package already opened.
    while ((feed = open(certificates.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC)) < 0) {
      ASSERT_LT(std::chrono::steady_clock::now(), deadline) << "the check never read the certificates";
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    // In place, pwrite changes the bytes of the very file already opened; otherwise rename puts a
    // different file under the package's name.
    if (in_place) {
      ASSERT_EQ(pwrite(writer, swapped_bytes.data(), swapped_bytes.size(), 0),
                static_cast<ssize_t>(swapped_bytes.size()));
    } else {
      ASSERT_EQ(std::rename(swapped.c_str(), package.c_str()), 0);
    }
    close(writer);
    const std::string pem = read_file(certs->trusted());
    // Writing the PEM releases the check, which then finishes with the package already swapped or
    // rewritten.
    ASSERT_EQ(write(feed, pem.data(), pem.size()), static_cast<ssize_t>(pem.size()));
    close(feed);

    // Exit 6 and a copy equal to checked_bytes show the run used the checked bytes, not the
    // swapped script, which would exit 4.
    EXPECT_EQ(app.GetExitCode(), 6) << what;
    EXPECT_FALSE(file_exists(swapped_marker)) << what;
    EXPECT_EQ(read_file(copy), checked_bytes) << what;
    // Removal lets the second pass reuse the same names; mkfifo would fail on a path that exists.
    std::remove(certificates.c_str());
    std::remove(package.c_str());
    std::remove(swapped.c_str());
  }
}

TEST_F(InstallAppTest, OnlyARegularFileIsAPackage) {
  const std::string target = make_package(dir.file("target.bin"), 0);
  const std::string link = dir.file("link.bin");
  ASSERT_EQ(symlink(target.c_str(), link.c_str()), 0);
  const std::string fifo = dir.file("fifo.bin");
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  const std::string folder = dir.file("folder.bin");
  ASSERT_EQ(mkdir(folder.c_str(), 0700), 0);
  // A second name elsewhere, or a folder others may change, would let
  // someone else write or replace the package.
  const std::string linked = make_package(dir.file("linked.bin"), 0);
  // The hard link raises the file's link count to two.
  ASSERT_EQ(::link(linked.c_str(), dir.file("second name").c_str()), 0);
  const std::string shared = dir.file("shared");
  const std::string group = dir.file("group");
  for (const std::string& open_folder : {shared, group}) ASSERT_EQ(mkdir(open_folder.c_str(), 0700), 0);
  const std::string in_shared = make_package(shared + "/setup.bin", 0);
  const std::string in_group = make_package(group + "/setup.bin", 0);
  // The packages are written while both folders are still 0700, then the folders are opened to
  // everyone and to the group.
  ASSERT_EQ(chmod(shared.c_str(), 0777), 0);
  ASSERT_EQ(chmod(group.c_str(), 0770), 0);
  struct Case {
    std::string path;
    std::string reason;
  } cases[] = {
      {link, "symbolic link"},
      {fifo, "not a regular file"},
      {folder, "not a regular file"},
      {linked, "the file has more than one name"},
      {in_shared, "the folder " + shared + " can be changed by other users"},
      {in_group, "the folder " + group + " can be changed by other users"},
  };
  for (const Case& c : cases) {
    // Removed first so that only a run by this case can make an args file appear.
    std::remove(args_file().c_str());
    LogCapture log;
    InstallApp app;
    prepare(app, c.path);
    ASSERT_TRUE(app.Start()) << c.path;
    const bool done = wait_until_done(app);
    if (!done) {
      // A run stuck opening the FIFO: give it a writer so that it can end.
      const int unblock = open(fifo.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
      if (unblock >= 0) close(unblock);
    }
    ASSERT_TRUE(done) << c.path;
    EXPECT_EQ(app.GetExitCodeValue(), -1) << c.path;
    EXPECT_FALSE(file_exists(args_file())) << c.path << ": the package ran";
    EXPECT_TRUE(log.contains("[ERROR] ProcessManager: package refused by the code signature check, not started: ") &&
                log.contains(c.reason))
        << c.path;
  }
}

TEST_F(InstallAppTest, PackageKilledMidRunGivesMinusOne) {
  const std::string pid_file = dir.file("pid");
  // The shell writes its pid and then execs sleep, which keeps that pid, so the number in the file
  // is the process that gets killed.
  const std::string package =
      make_package(dir.file("hangs.bin"), 0, "echo $$ > " + sh_quote(pid_file) + "\nexec sleep 30");
  InstallApp app;
  prepare(app, package);
  ASSERT_TRUE(app.Start());
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  std::string pid;
  while ((pid = read_file(pid_file)).empty() || pid.back() != '\n') {
    ASSERT_LT(std::chrono::steady_clock::now(), deadline);
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  EXPECT_TRUE(app.IsRunning());
  ASSERT_EQ(kill(std::stoi(pid), SIGKILL), 0);
  ASSERT_TRUE(wait_until_done(app));
  // Killed by a signal, the package has no exit status, and the result is -1.
  EXPECT_EQ(app.GetExitCodeValue(), -1);
}

TEST_F(InstallAppTest, StartIsRefusedWithoutAPathOrAFolderAndWhileRunning) {
  InstallApp fresh;
  EXPECT_FALSE(fresh.IsRunning());
  // A fresh object reports -1 from GetExitCodeValue but 0 from GetExitCode.
  EXPECT_EQ(fresh.GetExitCodeValue(), -1);
  EXPECT_EQ(fresh.GetExitCode(), 0);

  {
    LogCapture log;
    InstallApp app;
    app.Init("", "/opt/tarvo", true, false, false);
    EXPECT_FALSE(app.Start());
    EXPECT_FALSE(app.IsRunning());
    EXPECT_TRUE(log.contains("[ERROR] ProcessManager: Executable path is not set."));
  }

  {
    // Without a folder the package would choose one of its own.
    const std::string ran = dir.file("ran");
    const std::string package = make_package(dir.file("nowhere.bin"), 0, ": > " + sh_quote(ran));
    LogCapture log;
    InstallApp app;
    app.Init(package, "", true, false, false);
    EXPECT_FALSE(app.Start());
    EXPECT_FALSE(app.IsRunning());
    EXPECT_EQ(app.GetExitCodeValue(), -1);
    EXPECT_TRUE(log.contains("[ERROR] ProcessManager: Install folder is not set."));
    EXPECT_FALSE(file_exists(ran));
  }

  const std::string gate = dir.file("gate");
  // The package loops until gate exists, so it stays running for as long as the test needs.
  const std::string package =
      make_package(dir.file("waits.bin"), 5, "while [ ! -e " + sh_quote(gate) + " ]; do sleep 0.02; done");
  LogCapture log;
  InstallApp app;
  prepare(app, package);
  ASSERT_TRUE(app.Start());
  EXPECT_TRUE(app.IsRunning());
  EXPECT_FALSE(app.Start());
  EXPECT_TRUE(log.contains("[ERROR] ProcessManager: A process is already running. Cannot init a new one."));
  write_file(gate, "");
  ASSERT_TRUE(wait_until_done(app));
  EXPECT_EQ(app.GetExitCodeValue(), 5);

  // Once the run has ended, the object can run the package again.
  ASSERT_TRUE(app.Start());
  EXPECT_EQ(app.GetExitCode(), 5);
}

TEST_F(InstallAppTest, DestructionWaitsForThePackage) {
  const std::string done = dir.file("done");
  const std::string package = make_package(dir.file("slow.bin"), 0, "sleep 0.3\n: > " + sh_quote(done));
  {
    InstallApp app;
    prepare(app, package);
    ASSERT_TRUE(app.Start());
  }
  // The destructor returns only after the script has slept 0.3 s and created done, so the file is
  // there as soon as the scope ends.
  EXPECT_TRUE(file_exists(done));
}

// A program whose parent ignores SIGCHLD starts with it ignored (exec keeps
// it so), and the system would then reap the package itself and throw its
// exit status away. The test program stands in for such a program; the
// e2e tests start the real one so.
TEST_F(InstallAppTest, ExitCodeSurvivesChildSignalsIgnoredByTheParent) {
  struct sigaction ignore {};
  ignore.sa_handler = SIG_IGN;
  sigemptyset(&ignore.sa_mask);
  struct sigaction before {};
  // before keeps the previous action so that it can be put back after both runs.
  ASSERT_EQ(sigaction(SIGCHLD, &ignore, &before), 0);
  for (int code : {3, 4}) {
    LogCapture log;
    InstallApp app;
    prepare(app, make_package(dir.file("exit" + std::to_string(code) + ".bin"), code));
    ASSERT_TRUE(app.Start());
    EXPECT_EQ(app.GetExitCode(), code);
    EXPECT_TRUE(log.contains("Process exited with code: " + std::to_string(code))) << log.text();
  }
  sigaction(SIGCHLD, &before, nullptr);
}

}  // namespace
