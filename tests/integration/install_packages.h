#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include "base/install/install_app.h"
#include "support/signing_certs.h"
#include "support/temp_dir.h"

// Helpers of the install runner's tests: signed shell-script packages that
// record what they were given, and the progress page's way of waiting.
namespace tarvo::test {

// Shell-quoted, for paths baked into a test package.
std::string sh_quote(const std::string& text);

// The NUL-separated parts of the bytes.
std::vector<std::string> split_nul(const std::string& bytes);

// The arguments after $0.
std::vector<std::string> after_program(const std::vector<std::string>& arguments);

class InstallPackageTest : public testing::Test {
 protected:
  // A package: a shell script that records $0 and its arguments (NUL
  // separated) in args_file(), runs `body`, and exits with `exit_code`. It
  // is written without its execute bit, as a download leaves it.
  std::string make_package(const std::string& path, int exit_code, const std::string& body = "",
                           const std::string& signer = "signer");

  std::string args_file() const { return dir.file("args"); }

  void prepare(InstallApp& app, const std::string& package, const std::string& folder = "/opt/tarvo",
               bool viewer = true, bool office = false, bool explorer = false);

  // Polls as the progress page does, with a generous limit.
  static bool wait_until_done(const InstallApp& app, std::chrono::seconds limit = std::chrono::seconds(20));

  const SigningCerts* certs = &SigningCerts::shared();
  TempDir dir;
};

}  // namespace tarvo::test
