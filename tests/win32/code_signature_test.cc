// WinVerifyTrust with the bundled-roots check, on copies of this program
// that make_signed_programs.sh signed with osslsigncode.
#include <gtest/gtest.h>

#include <string>

#include "base/platform/code_signature.h"
#include "bitness_support.h"

namespace platform = tarvo::platform;

namespace {

using tarvo::win32_test::signed_file;

TEST(Win32CodeSignature, TrustsOnlyCodeSigningSignaturesFromTheBundledRoots) {
  const std::string trusted = signed_file("trusted.pem");
  struct Case {
    const char* file;
    const char* bundle;
    bool trusted;
  };
  const Case cases[] = {
      {"signed.exe", "trusted.pem", true},          // the root found in the bundle
      {"signed_with_ca.exe", "trusted.pem", true},  // the root sent along
      {"signed.exe", "other.pem", false},           // a root the bundle lacks
      {"signed_with_ca.exe", "other.pem", false},
      {"other.exe", "trusted.pem", false},          // signed under another root
      {"server.exe", "trusted.pem", false},         // no codeSigning usage
      {"expired.exe", "trusted.pem", false},
      {"tampered.exe", "trusted.pem", false},
      {"unsigned.exe", "trusted.pem", false},
      {"absent.exe", "trusted.pem", false},
      {"signed.exe", "absent.pem", false},
  };
  for (const Case& c : cases) {
    const platform::Status check = platform::check_code_signature(signed_file(c.file), signed_file(c.bundle));
    EXPECT_EQ(check.ok(), c.trusted) << c.file << " with " << c.bundle << ": " << check.message();
    EXPECT_EQ(check.message().empty(), c.trusted) << c.file;
  }
}

}  // namespace
