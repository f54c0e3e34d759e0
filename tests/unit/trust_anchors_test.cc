#include "base/platform/trust_anchors.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace platform = tarvo::platform;

namespace {

// "MIIB" + "AAEC" decode to 30 82 01 00 01 02: the bytes are what counts,
// the blocks need not hold real certificates.
TEST(PemCertificates, TakesEachCertificateBlockInOrderAndSkipsTheRest) {
  const std::string pem =
      "Subject: first\n"
      "-----BEGIN CERTIFICATE-----\n"
      "MIIB\n"
      "AAEC\n"
      "-----END CERTIFICATE-----\n"
      "-----BEGIN PRIVATE KEY-----\n"
      "AAAA\n"
      "-----END PRIVATE KEY-----\r\n"
      "-----BEGIN CERTIFICATE-----\r\n"
      "QUJD\r\n"
      "RA==\r\n"
      "-----END CERTIFICATE-----\r\n";
  const std::vector<std::string> ders = platform::pem_certificates(pem);
  ASSERT_EQ(ders.size(), 2u);
  EXPECT_EQ(ders[0], std::string("\x30\x82\x01\x00\x01\x02", 6));
  EXPECT_EQ(ders[1], "ABCD");
}

TEST(PemCertificates, BrokenBlocksAreSkipped) {
  struct Case {
    const char* why;
    const char* text;
  };
  const Case cases[] = {
      {"a character outside base64", "-----BEGIN CERTIFICATE-----\nQU*D\n-----END CERTIFICATE-----\n"},
      {"data after the padding", "-----BEGIN CERTIFICATE-----\nQQ==QUJD\n-----END CERTIFICATE-----\n"},
      {"a dangling sextet", "-----BEGIN CERTIFICATE-----\nQUJDR\n-----END CERTIFICATE-----\n"},
      {"an empty block", "-----BEGIN CERTIFICATE-----\n-----END CERTIFICATE-----\n"},
      {"no end line", "-----BEGIN CERTIFICATE-----\nQUJD\n"},
  };
  for (const Case& c : cases) {
    EXPECT_TRUE(platform::pem_certificates(c.text).empty()) << c.why;
    // A good block after the broken one is still read.
    const std::string followed = std::string(c.text) + "-----BEGIN CERTIFICATE-----\nQUJD\n-----END CERTIFICATE-----\n";
    EXPECT_EQ(platform::pem_certificates(followed), std::vector<std::string>{"ABC"}) << c.why;
  }
}

TEST(PemCertificates, ReadsEveryCertificateOfTheBundledRoots) {
  std::ifstream file(std::string(TARVO_RUN_DIR) + "/resource/cacert.pem", std::ios::binary);
  ASSERT_TRUE(file) << "the build copies the bundle into resource/";
  std::stringstream text;
  text << file.rdbuf();
  const std::string bundle = text.str();
  std::size_t blocks = 0;
  for (std::size_t at = bundle.find("-----BEGIN CERTIFICATE-----"); at != std::string::npos;
       at = bundle.find("-----BEGIN CERTIFICATE-----", at + 1)) {
    ++blocks;
  }
  const std::vector<std::string> ders = platform::pem_certificates(bundle);
  ASSERT_GT(blocks, 10u);
  ASSERT_EQ(ders.size(), blocks);
  for (const std::string& der : ders) {
    // A DER SEQUENCE whose long-form length covers exactly the bytes.
    ASSERT_GE(der.size(), 4u);
    EXPECT_EQ(static_cast<unsigned char>(der[0]), 0x30);
    ASSERT_EQ(static_cast<unsigned char>(der[1]), 0x82);
    const std::size_t length = (static_cast<unsigned char>(der[2]) << 8) | static_cast<unsigned char>(der[3]);
    EXPECT_EQ(length + 4, der.size());
  }
}

TEST(ChainReachesTrusted, OneCertificateOfTheChainMustBeTrusted) {
  const std::vector<std::string> trusted = {"root-a", "root-b"};
  struct Case {
    const char* why;
    std::vector<std::string> chain;
    bool reaches;
  };
  const Case cases[] = {
      {"no chain", {}, false},
      {"chain ending in a trusted root", {"signer", "intermediate", "root-b"}, true},
      {"trusted intermediate, root not sent", {"signer", "root-a"}, true},
      {"self-signed signer that is trusted", {"root-a"}, true},
      {"chain ending in an unknown root", {"signer", "intermediate", "root-c"}, false},
      {"a prefix of a trusted certificate is not it", {"signer", "root"}, false},
      {"empty entries reach nothing", {"", "signer"}, false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(platform::chain_reaches_trusted(c.chain, trusted), c.reaches) << c.why;
  }
  EXPECT_FALSE(platform::chain_reaches_trusted({"", "signer"}, {"", "x"})) << "an empty trusted entry";
}

}  // namespace
