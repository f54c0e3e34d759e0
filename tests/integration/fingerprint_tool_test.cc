/*
 * Runs the fingerprint tool twice and checks that its output is the same both times, that the
 * fingerprint line has the C_, D_, M_, V_ form, that it equals the cpu, disk, adapter and volume
 * lines joined in that order, and that it matches what CreatePCGuid builds in this process.
 */
#include <gtest/gtest.h>

#include <regex>
#include <string>

#include "base/fingerprint/create_pc_guid.h"
#include "support/child_process.h"

namespace {

// The value on the tool's line with the label: labels fill 13 columns, so a
// serial's leading blanks stay with the value.
std::string line_of(const std::string& output, const std::string& label) {
  // The leading newline lets a label on the first line match like any other; the value starts
  // after that newline and the 13 label columns, and a last line with no newline runs to the end
  // because npos minus start makes substr take the rest.
  const std::string text = "\n" + output;
  const std::size_t at = text.find("\n" + label + " ");
  if (at == std::string::npos) return "";
  const std::size_t start = at + 1 + 13;
  return text.substr(start, text.find('\n', start) - start);
}

TEST(FingerprintTool, SameOnTwoRunsAndAsTheServiceBuildsIt) {
  const std::string tool = std::string(TARVO_RUN_DIR) + "/fingerprint";
  const tarvo::test::ProcessResult first = tarvo::test::run_process({tool}, 30);
  const tarvo::test::ProcessResult second = tarvo::test::run_process({tool}, 30);
  ASSERT_EQ(first.exit_code, 0) << first.output;
  ASSERT_EQ(second.exit_code, 0) << second.output;
  EXPECT_EQ(first.output, second.output);

  const std::string fingerprint = line_of(first.output, "fingerprint");
  EXPECT_TRUE(std::regex_match(fingerprint, std::regex("C_(0|[0-9A-F]{24})-D_.{1,40}-M_(0|[0-9A-F]+)-V_(0|[0-9A-F]{8})")))
      << first.output;
  const std::string pieces = "C_" + line_of(first.output, "cpu") + "-D_" + line_of(first.output, "disk") + "-M_" +
                             line_of(first.output, "adapter") + "-V_" + line_of(first.output, "volume");
  EXPECT_EQ(fingerprint, pieces);

  std::string here;
  CreatePCGuid().get_pc_guid(here);
  EXPECT_EQ(fingerprint, here);
  std::printf("%s", first.output.c_str());
}

}  // namespace
