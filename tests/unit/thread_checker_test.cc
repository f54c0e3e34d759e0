#include "base/foundation/thread_checker.h"

#include <gtest/gtest.h>

#include <condition_variable>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "base/log/log.h"
#include "support/log_capture.h"
#include "support/temp_dir.h"

namespace {

using tarvo::skorvel::base::foundation::kThreadChecksAbort;
using tarvo::skorvel::base::foundation::ThreadChecker;
using tarvo::test::LogCapture;
using tarvo::test::read_file;
using tarvo::test::TempDir;

// One thread kept for the life of the object: a thread that has ended may
// hand its id to the next one, which would pass for the same thread.
class OtherThread {
 public:
  OtherThread() : thread_([this] { Serve(); }) {}
  ~OtherThread() {
    Run(nullptr);
    thread_.join();
  }

  // Runs `task` there and waits for it; null ends the thread.
  void Run(std::function<void()> task) {
    std::unique_lock<std::mutex> guard(lock_);
    task_ = std::move(task);
    pending_ = true;
    changed_.notify_all();
    changed_.wait(guard, [this] { return !pending_; });
  }

 private:
  void Serve() {
    for (;;) {
      std::unique_lock<std::mutex> guard(lock_);
      changed_.wait(guard, [this] { return pending_; });
      const bool end = !task_;
      if (task_) task_();
      pending_ = false;
      changed_.notify_all();
      if (end) return;
    }
  }

  std::mutex lock_;
  std::condition_variable changed_;
  std::function<void()> task_;
  bool pending_ = false;
  std::thread thread_;
};

enum Step { kOnMaker, kOnOther, kDetach };

TEST(ThreadChecker, BelongsToItsMakerOrAfterADetachToTheNextCaller) {
  struct Case {
    const char* name;
    bool detached_at_start;
    std::vector<std::pair<Step, bool>> steps;  // a check and its answer, or a detach
  } cases[] = {
      {"made here", false, {{kOnMaker, true}, {kOnOther, false}, {kOnMaker, true}}},
      {"detached, first used elsewhere", true, {{kOnOther, true}, {kOnMaker, false}, {kOnOther, true}}},
      {"detached, first used here", true, {{kOnMaker, true}, {kOnOther, false}}},
      {"handed over", false, {{kOnOther, false}, {kDetach, true}, {kOnOther, true}, {kOnMaker, false}}},
      {"handed back", false, {{kDetach, true}, {kOnOther, true}, {kDetach, true}, {kOnMaker, true}, {kOnOther, false}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    OtherThread other;
    ThreadChecker checker;
    if (c.detached_at_start) checker.DetachFromThread();
    for (std::size_t i = 0; i < c.steps.size(); ++i) {
      const auto [step, expected] = c.steps[i];
      bool valid = true;
      if (step == kDetach) checker.DetachFromThread();
      if (step == kOnMaker) valid = checker.CalledOnValidThread();
      if (step == kOnOther) other.Run([&] { valid = checker.CalledOnValidThread(); });
      EXPECT_EQ(valid, expected) << "step " << i;
    }
  }
}

// The place a report must name.
constexpr int kCheckLine = __LINE__ + 1;
void check_here(const ThreadChecker& checker) { TARVO_CHECK_THREAD(checker); }

std::string check_place() { return std::string(__FILE__) + "(" + std::to_string(kCheckLine) + ")"; }

TEST(ThreadChecker, ChecksOnTheOwnerAreSilent) {
  LogCapture log;
  ThreadChecker checker;
  for (int i = 0; i < 3; ++i) check_here(checker);
  ThreadChecker detached;
  detached.DetachFromThread();
  std::thread([&] {
    for (int i = 0; i < 3; ++i) check_here(detached);
  }).join();
  EXPECT_EQ(log.text().find("ASSERT FAIL"), std::string::npos) << log.text();
}

// A debug build stops at the first wrong-thread call, with the line on
// standard error and in the log file; a release build logs it and goes on.
TEST(ThreadChecker, ACheckOnAnotherThreadIsReportedAtTheCallersPlace) {
  const std::string line = "[ERROR] ASSERT FAIL @ " + check_place();
  ThreadChecker checker;
  auto misuse = [&checker] { std::thread([&checker] { check_here(checker); }).join(); };
  if (kThreadChecksAbort) {
    TempDir dir;
    const std::string path = dir.file("run.log");
    EXPECT_DEATH(
        {
          log_init(path);
          misuse();
        },
        "ASSERT FAIL @ .*thread_checker_test\\.cc\\(" + std::to_string(kCheckLine) + "\\)");
    EXPECT_NE(read_file(path).find(line), std::string::npos) << read_file(path);
  } else {
    LogCapture log;
    misuse();
    misuse();
    check_here(checker);  // the owner is still the owner
    const std::string& text = log.text();
    const std::size_t first = text.find(line);
    ASSERT_NE(first, std::string::npos) << text;
    const std::size_t second = text.find(line, first + line.size());
    ASSERT_NE(second, std::string::npos) << "every wrong call is reported\n" << text;
    EXPECT_EQ(text.find("ASSERT FAIL", second + line.size()), std::string::npos) << "the owner's call\n" << text;
  }
}

}  // namespace
