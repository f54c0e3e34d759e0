#include "base/platform/status.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <utility>

#include "base/log/log.h"
#include "support/log_capture.h"
#include "support/temp_dir.h"

namespace {

namespace platform = tarvo::platform;
using tarvo::test::LogCapture;
using tarvo::test::read_file;
using tarvo::test::TempDir;

// No default value and no copies: a result must hold it as it is.
class Handle {
 public:
  explicit Handle(int id) : id_(std::make_unique<int>(id)) {}
  int id() const { return *id_; }

 private:
  std::unique_ptr<int> id_;
};

platform::Result<Handle> open_handle(bool works) {
  if (!works) return platform::Status(platform::kErrorAccessDenied, 13, "refused");
  return Handle(7);
}

TEST(Result, HoldsAValueWithoutADefaultAndMovesItOut) {
  platform::Result<Handle> opened = open_handle(true);
  ASSERT_TRUE(opened.ok());
  EXPECT_EQ(opened.value().id(), 7);
  const Handle taken = std::move(opened).value();
  EXPECT_EQ(taken.id(), 7);

  const platform::Result<Handle> refused = open_handle(false);
  EXPECT_FALSE(refused.ok());
  EXPECT_EQ(refused.status().code(), platform::kErrorAccessDenied);
  EXPECT_EQ(refused.status().system_error(), 13);
  EXPECT_EQ(refused.status().message(), "refused");
  // There is no default to hand out, so every build stops at the read.
  EXPECT_DEATH((void)refused.value().id(), "ASSERT FAIL @ .*status_test\\.cc");
}

// A success status has no value to go with it: the result is a failure,
// never an ok result without a value.
TEST(Result, ASuccessStatusWithoutAValueIsAFailure) {
  const platform::Result<std::string> result = platform::Status::success();
  EXPECT_FALSE(result.ok());
  EXPECT_EQ(result.status().code(), platform::kErrorGenFailure);
  EXPECT_FALSE(result.status().ok());
}

// The place a report must name.
constexpr int kReadLine = __LINE__ + 1;
int read_failed(const platform::Result<int>& result) { return result.value(); }

std::string read_place() { return std::string(__FILE__) + "(" + std::to_string(kReadLine) + ")"; }

// A debug build stops at the read, with the caller's place on standard
// error and in the log file; a release build logs it and hands out a
// default value.
TEST(Result, ReadingAFailedResultIsReportedAtTheCallersPlace) {
  const platform::Result<int> failed = platform::Status(platform::kErrorFileNotFound);
  const std::string line = "[ERROR] ASSERT FAIL @ " + read_place();
  if (platform::kProgrammingErrorsAbort) {
    TempDir dir;
    const std::string path = dir.file("run.log");
    EXPECT_DEATH(
        {
          log_init(path);
          (void)read_failed(failed);
        },
        "ASSERT FAIL @ .*status_test\\.cc\\(" + std::to_string(kReadLine) + "\\)");
    EXPECT_NE(read_file(path).find(line), std::string::npos) << read_file(path);
    EXPECT_DEATH((void)read_failed(failed), "ASSERT FAIL @ .*status_test\\.cc") << "without a log too";
  } else {
    LogCapture log;
    EXPECT_EQ(read_failed(failed), 0);
    EXPECT_FALSE(failed.ok()) << "the default handed out makes it no success";
    EXPECT_EQ(read_failed(failed), 0);
    const std::string& text = log.text();
    const std::size_t first = text.find(line);
    ASSERT_NE(first, std::string::npos) << text;
    EXPECT_NE(text.find(line, first + line.size()), std::string::npos) << "every read is reported\n" << text;
  }
}

}  // namespace
