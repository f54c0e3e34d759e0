#include "base/platform/signals.h"

#include <gtest/gtest.h>

#include <errno.h>
#include <signal.h>
#include <unistd.h>

#include <string>

#include "support/child_process.h"

// Each test runs in its own process (ctest runs them one by one), so the
// handlers installed here stay in this test.
namespace {

using tarvo::platform::catch_stop_signals;
using tarvo::platform::stop_signal_received;

TEST(StopSignals, AreRecordedInsteadOfEndingTheProcess) {
  ASSERT_TRUE(catch_stop_signals());
  EXPECT_EQ(stop_signal_received(), 0);
  raise(SIGHUP);
  EXPECT_EQ(stop_signal_received(), SIGHUP);
  // The first request is the one reported.
  raise(SIGTERM);
  raise(SIGINT);
  EXPECT_EQ(stop_signal_received(), SIGHUP);
  EXPECT_STREQ(tarvo::platform::signal_name(SIGTERM), "SIGTERM");
  EXPECT_STREQ(tarvo::platform::signal_name(SIGINT), "SIGINT");
  EXPECT_STREQ(tarvo::platform::signal_name(SIGHUP), "SIGHUP");
  EXPECT_STREQ(tarvo::platform::signal_name(SIGUSR1), "signal");

  // A write to a pipe nobody reads fails instead of ending the process.
  int ends[2];
  ASSERT_EQ(pipe(ends), 0);
  close(ends[0]);
  EXPECT_EQ(write(ends[1], "x", 1), -1);
  EXPECT_EQ(errno, EPIPE);
  close(ends[1]);
}

TEST(StopSignals, ProgramsStartedLaterGetTheDefaultActions) {
  ASSERT_TRUE(catch_stop_signals());
  // A program that sends itself the signal ends by it (run_process gives
  // -1), as it would started from anywhere else; an inherited "ignore"
  // would let it reach its exit 3.
  for (const char* name : {"TERM", "INT", "HUP", "PIPE"}) {
    SCOPED_TRACE(name);
    const std::string script = std::string("kill -") + name + " $$; sleep 5; exit 3";
    const auto result = tarvo::test::run_process({"/bin/sh", "-c", script}, 30);
    EXPECT_FALSE(result.timed_out);
    EXPECT_EQ(result.exit_code, -1) << result.output;
  }
  EXPECT_EQ(stop_signal_received(), 0) << "the child's signal reached us";
}

}  // namespace
