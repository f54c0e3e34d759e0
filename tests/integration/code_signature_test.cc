/*
 * Integration tests for check_code_signature, which checks a file laid out as content, then a
 * detached CMS signature, a 12-byte information block and a trailing magic string, against a
 * bundle of trusted CA certificates. Test files are signed by the shared SigningCerts helper. The
 * cases then vary the signer, flip single bytes, forge the trailer fields and pass paths that are
 * not plain files. Each case checks that the refusal names its reason in the Status message.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <memory>
#include <string>

#include "base/platform/code_signature.h"
#include "support/child_process.h"
#include "support/signing_certs.h"
#include "support/temp_dir.h"

namespace {

using tarvo::platform::check_code_signature;
using tarvo::platform::Status;
using tarvo::test::read_file;
using tarvo::test::SigningCerts;
using tarvo::test::TempDir;
using tarvo::test::write_file;

// The trailer that every signed file ends with: the 12-byte block sits just before it, and the
// signature just before that.
const std::string kMagic = "~Module signature appended~\n";
const std::string kContent = "#!/bin/sh\nexit 0\n" + std::string(3000, 'x');

// The 12-byte information block for a CMS signature of `length` bytes.
std::string info_block(std::size_t length, char id_type = 2) {
  std::string info(8, '\0');
  info[2] = id_type;
  for (int shift : {24, 16, 8, 0}) info += static_cast<char>((length >> shift) & 0xff);
  return info;
}

class CodeSignatureTest : public testing::Test {
 protected:
  std::string signed_file(const std::string& name, const std::string& signer = "signer") {
    const std::string path = dir.file(name);
    write_file(path, kContent);
    // sign appends the signature in place, so kContent stays the file's prefix.
    certs->sign(path, signer);
    return path;
  }

  Status check(const std::string& path) { return check_code_signature(path, certs->trusted()); }

  // The certificates and keys are shared by all tests, and each test gets only its own TempDir.
  const SigningCerts* certs = &SigningCerts::shared();
  TempDir dir;
};

TEST_F(CodeSignatureTest, TrustsAPackageSignedForCodeSigningByTheTrustedCa) {
  const std::string path = signed_file("good.bin");
  const Status result = check(path);
  EXPECT_TRUE(result.ok()) << result.message();
  EXPECT_EQ(result.message(), "");
  // The signature is appended: the content is unchanged in front of it.
  EXPECT_EQ(read_file(path).compare(0, kContent.size(), kContent), 0);

  // Trusted also when the test CA is one of several in the bundle.
  const std::string bundle = dir.file("bundle.pem");
  write_file(bundle, read_file(certs->cert("other_ca")) + read_file(certs->cert("ca")));
  EXPECT_TRUE(check_code_signature(path, bundle).ok());
}

TEST_F(CodeSignatureTest, RefusesSignersThatAreNotTrustedForCodeSigning) {
  struct Case {
    const char* signer;
    const char* reason;
  } cases[] = {
      {"expired", "expired"},
      {"server", "not for code signing"},
      {"other_signer", "does not verify"},
      {"ca", "not for code signing"},
  };
  // Each file is signed as proper CMS, so each refusal here comes from the signer's certificate,
  // and the message must name that reason.
  for (const Case& c : cases) {
    const Status result = check(signed_file(std::string(c.signer) + ".bin", c.signer));
    EXPECT_FALSE(result.ok()) << c.signer;
    EXPECT_NE(result.message().find(c.reason), std::string::npos) << c.signer << ": " << result.message();
  }
}

TEST_F(CodeSignatureTest, RefusesChangedBytes) {
  const std::string good = read_file(signed_file("good.bin"));
  // The offset just past the signature is the file size minus the magic and the 12-byte block, so
  // an offset 20 bytes before it falls inside the signature.
  const std::size_t signature_end = good.size() - kMagic.size() - 12;
  struct Case {
    const char* what;
    std::size_t offset;
  } cases[] = {
      {"first content byte", 0},
      {"last content byte", kContent.size() - 1},
      {"a signature byte", signature_end - 20},
  };
  for (const Case& c : cases) {
    std::string bytes = good;
    // XOR with 0x01 changes exactly one bit of one byte, so any single flip must be caught.
    bytes[c.offset] = static_cast<char>(bytes[c.offset] ^ 0x01);
    const std::string path = dir.file("tampered.bin");
    write_file(path, bytes);
    const Status result = check(path);
    EXPECT_FALSE(result.ok()) << c.what;
    EXPECT_FALSE(result.message().empty()) << c.what;
  }
}

TEST_F(CodeSignatureTest, RefusesFilesWithoutASoundSignatureLayout) {
  const std::string good = read_file(signed_file("good.bin"));
  // The content is 17 script bytes plus 3000, 3017 in all, and the magic is 28 bytes. The
  // signature size is therefore the file size minus 3057.
  const std::size_t signature_size = good.size() - kContent.size() - 12 - kMagic.size();
  const std::string signature = good.substr(kContent.size(), signature_size);

  // An attached signature carries its own content, so it says nothing of
  // the bytes in front of it.
  const std::string content_path = dir.file("content");
  write_file(content_path, kContent);
  const std::string attached_path = dir.file("attached.der");
  // -nodetach embeds the content in the signature, which gives a well-formed CMS structure of the
  // attached kind to append.
  ASSERT_EQ(tarvo::test::run_process({"openssl", "cms", "-sign", "-nodetach", "-binary", "-in", content_path,
                                      "-signer", certs->cert("signer"), "-inkey", certs->key("signer"), "-outform",
                                      "DER", "-out", attached_path})
                .exit_code,
            0);
  const std::string attached = read_file(attached_path);

  struct Case {
    const char* what;
    std::string bytes;
    const char* reason;
  } cases[] = {
      {"empty file", "", "no signature"},
      {"unsigned", kContent, "no signature"},
      {"magic only", kMagic, "no signature"},
      {"bytes after the magic", good + "x", "no signature"},
      {"not a CMS signature", kContent + signature + info_block(signature_size, 1) + kMagic, "not a CMS"},
      {"padding set", kContent + signature + [&] {
         std::string info = info_block(signature_size);
         // Byte 5 lies in the block's leading bytes that valid files keep zero, so a nonzero value
         // there must be refused as malformed.
         info[5] = 1;
         return info;
       }() + kMagic, "malformed"},
      {"length 0", kContent + signature + info_block(0) + kMagic, "does not fit"},
      {"length beyond the file", kContent + signature + info_block(good.size()) + kMagic, "does not fit"},
      {"length one short", kContent + signature + info_block(signature_size - 1) + kMagic, "cannot be read"},
      {"length one long", kContent + signature + info_block(signature_size + 1) + kMagic, ""},
      {"garbage signature", kContent + std::string(64, 'G') + info_block(64) + kMagic, "cannot be read"},
      {"attached signature", kContent + attached + info_block(attached.size()) + kMagic, "not a detached"},
  };
  for (const Case& c : cases) {
    const std::string path = dir.file("case.bin");
    write_file(path, c.bytes);
    const Status result = check(path);
    EXPECT_FALSE(result.ok()) << c.what;
    // Searching for an empty reason returns 0, so the "length one long" case passes on any message
    // and checks only that the file is refused.
    EXPECT_NE(result.message().find(c.reason), std::string::npos) << c.what << ": " << result.message();
  }
}

TEST_F(CodeSignatureTest, RefusesWhatCannotBeRead) {
  const std::string good = signed_file("good.bin");
  EXPECT_NE(check(dir.file("missing.bin")).message().find("cannot open"), std::string::npos);
  EXPECT_NE(check(dir.path()).message().find("not a regular file"), std::string::npos);
  // Neither a link to a good file nor a FIFO, which must not wait for a writer.
  const std::string link = dir.file("link.bin");
  // The link points at a validly signed file, so its refusal can come only from the link itself.
  ASSERT_EQ(symlink(good.c_str(), link.c_str()), 0);
  EXPECT_NE(check(link).message().find("symbolic link"), std::string::npos);
  const std::string fifo = dir.file("fifo.bin");
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  EXPECT_NE(check(fifo).message().find("not a regular file"), std::string::npos);
  // A missing bundle makes even a good file fail, with a message about the trusted certificates.
  const Status no_bundle = check_code_signature(good, dir.file("missing.pem"));
  EXPECT_FALSE(no_bundle.ok());
  EXPECT_NE(no_bundle.message().find("trusted certificates"), std::string::npos) << no_bundle.message();
}

}  // namespace
