/*
 * Tests the process-wide log through log_init, log_write and log_shutdown, reading back the file
 * that each run writes. Lines written while no writer runs are queued, up to
 * kLogLinesWithoutWriter of them, and the next log_init writes them ahead of its banner.
 * log_shutdown writes every queued line before it returns. The tests also cover truncation of long
 * messages, CR LF line ends, level names, refusal of links and of unopenable paths, and appending
 * to a file that already exists.
 */
#include "base/log/log.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <regex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "support/temp_dir.h"

// Each test runs in its own process (ctest runs them one by one), so the
// process-wide log starts fresh every time.
namespace {

using tarvo::test::read_file;
using tarvo::test::TempDir;

// Splits the log text at each CR LF; a bare LF stays inside the line it is in.
std::vector<std::string> file_lines(const std::string& path) {
  const std::string text = read_file(path);
  std::vector<std::string> lines;
  std::size_t start = 0;
  for (std::size_t end; (end = text.find("\r\n", start)) != std::string::npos; start = end + 2) {
    lines.push_back(text.substr(start, end - start));
  }
  // After the loop, start points just past the last CR LF, so equality means the file ends with
  // one and no unterminated text follows it.
  EXPECT_EQ(start, text.size()) << "text after the last CR LF";
  return lines;
}

// "[2026-12-14 16:25:30] [INFO] text" -> "INFO text"
std::string without_time(const std::string& line) {
  // Matches a whole line: a bracketed time to the second, a bracketed upper-case level, one space,
  // then the message.
  static const std::regex pattern(R"(^\[\d{4}-\d\d-\d\d \d\d:\d\d:\d\d\] \[([A-Z]+)\] (.*)$)");
  std::smatch match;
  // A line that does not match is kept and marked rather than dropped, so it still makes the
  // comparison fail visibly.
  if (!std::regex_match(line, match, pattern)) return "<bad line> " + line;
  return match[1].str() + " " + match[2].str();
}

TEST(Log, WritesQueuedLinesFirstThenEachLevelWithCrLf) {
  TempDir dir;
  const std::string path = dir.file("run_log.log");
  // Written before log_init, this line waits in the queue and must come out first, ahead of the
  // banner that log_init writes.
  log_write(LOG_WARN, "before init %d", 1);
  ASSERT_TRUE(log_init(path));
  log_write(LOG_INFO, "config init ok");
  // Debug lines are expected in the file as well, so no level filter applies.
  log_write(LOG_DEBUG, "debug %s", "always written");
  // The embedded newline is stored as CR LF, so the second half reaches the file as a line with no
  // stamp and shows up as a bad line.
  log_write(LOG_ERROR, "two\nlines");
  log_write(LOG_CRITICAL, "critical");
  // 17 matches no level constant, so the line must be labelled UNKNOWN.
  log_write(17, "odd level");
  log_shutdown();

  std::vector<std::string> lines = file_lines(path);
  std::vector<std::string> bare;
  for (const auto& line : lines) bare.push_back(without_time(line));
  // The inner "\n" is stored as CR LF too, as a text-mode stream does.
  const std::vector<std::string> expected = {
      "WARN before init 1",
      "INFO ***************** Log system initialized *****************",
      "INFO config init ok",
      "DEBUG debug always written",
      "ERROR two",
      "<bad line> lines",
      "CRITICAL critical",
      "UNKNOWN odd level",
  };
  EXPECT_EQ(bare, expected);
}

TEST(Log, CutsLongMessagesAt4095Bytes) {
  TempDir dir;
  const std::string path = dir.file("long.log");
  ASSERT_TRUE(log_init(path));
  const std::string message(5000, 'x');
  log_write(LOG_INFO, "%s", message.c_str());
  log_shutdown();
  const std::vector<std::string> lines = file_lines(path);
  // Two lines: the init banner, then the message cut from 5000 bytes to 4095.
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(without_time(lines[1]), "INFO " + std::string(4095, 'x'));
}

TEST(Log, ShutdownWritesEveryLineOfConcurrentWritersInTheirOrder) {
  TempDir dir;
  const std::string path = dir.file("threads.log");
  ASSERT_TRUE(log_init(path));
  constexpr int kThreads = 8;
  constexpr int kLines = 500;
  std::vector<std::thread> writers;
  for (int t = 0; t < kThreads; ++t) {
    writers.emplace_back([t] {
      for (int i = 0; i < kLines; ++i) log_write(LOG_DEBUG, "thread %d line %d", t, i);
    });
  }
  for (auto& writer : writers) writer.join();
  log_shutdown();  // returns only once everything is in the file

  // next[t] holds the line number that thread t must show next; threads may interleave, but each
  // thread's lines must appear in the order it wrote them.
  std::vector<int> next(kThreads, 0);
  int count = 0;
  for (const std::string& line : file_lines(path)) {
    int t, i;
    // Lines of any other form, such as the banner, are skipped.
    if (std::sscanf(without_time(line).c_str(), "DEBUG thread %d line %d", &t, &i) != 2) continue;
    ASSERT_GE(t, 0);
    ASSERT_LT(t, kThreads);
    EXPECT_EQ(i, next[t]) << "thread " << t << " out of order";
    next[t] = i + 1;
    ++count;
  }
  // All 8 × 500 = 4000 lines must be present.
  EXPECT_EQ(count, kThreads * kLines);
}

TEST(Log, LinesAfterShutdownNeverReachTheFile) {
  TempDir dir;
  const std::string path = dir.file("after.log");
  ASSERT_TRUE(log_init(path));
  log_write(LOG_INFO, "kept");
  log_shutdown();
  // log_write still reports success after shutdown, but the line only waits in the queue and never
  // reaches this file.
  EXPECT_TRUE(log_write(LOG_INFO, "dropped"));
  log_shutdown();  // not running: only a notice
  const std::string text = read_file(path);
  EXPECT_NE(text.find("kept"), std::string::npos);
  EXPECT_EQ(text.find("dropped"), std::string::npos);
}

// With no writer (no log file, or after log_shutdown) the queue keeps its
// first lines only; a writer that runs takes every line.
TEST(Log, QueueIsBoundedWhileNoWriterRuns) {
  TempDir dir;
  const std::string path = dir.file("bounded.log");
  // Three times the bound, so the queue overflows both before the first init and after the
  // shutdown.
  const int many = static_cast<int>(kLogLinesWithoutWriter) * 3;
  for (int i = 0; i < many; ++i) log_write(LOG_DEBUG, "before %d", i);
  ASSERT_TRUE(log_init(path));
  for (int i = 0; i < many; ++i) log_write(LOG_DEBUG, "during %d", i);
  log_shutdown();
  for (int i = 0; i < many; ++i) log_write(LOG_DEBUG, "after %d", i);
  // The second init reopens the same file and writes the kept after-shutdown lines ahead of its
  // own banner.
  ASSERT_TRUE(log_init(path));  // takes what the queue kept
  log_shutdown();

  std::vector<std::string> expected;
  // While no writer runs, only the first kLogLinesWithoutWriter lines are kept and the rest are
  // dropped.
  for (std::size_t i = 0; i < kLogLinesWithoutWriter; ++i) expected.push_back("DEBUG before " + std::to_string(i));
  expected.push_back("INFO ***************** Log system initialized *****************");
  // While the writer runs the bound does not apply, and every line arrives.
  for (int i = 0; i < many; ++i) expected.push_back("DEBUG during " + std::to_string(i));
  for (std::size_t i = 0; i < kLogLinesWithoutWriter; ++i) expected.push_back("DEBUG after " + std::to_string(i));
  expected.push_back("INFO ***************** Log system initialized *****************");
  std::vector<std::string> bare;
  for (const std::string& line : file_lines(path)) bare.push_back(without_time(line));
  EXPECT_EQ(bare, expected);
}

TEST(Log, RefusesSecondInitAndUnopenableFile) {
  TempDir dir;
  testing::internal::CaptureStderr();
  // A path inside a missing folder fails and leaves the log uninitialised, so the next init can
  // still succeed.
  EXPECT_FALSE(log_init(dir.file("missing-folder/x.log")));
  ASSERT_TRUE(log_init(dir.file("first.log")));
  EXPECT_FALSE(log_init(dir.file("second.log")));
  const std::string errors = testing::internal::GetCapturedStderr();
  log_shutdown();
  EXPECT_NE(errors.find("Error: Could not open log file "), std::string::npos);
  EXPECT_NE(errors.find("Error: Log system already initialized.\n"), std::string::npos);
  // The refused second init must not even create its file.
  EXPECT_FALSE(tarvo::test::file_exists(dir.file("second.log")));
}

// A program folder that cannot take the log: start-up goes on without one,
// so the notice must name the folder. A path under a regular file fails
// for root too.
TEST(Log, UnopenableFileNamesItsFolderOnStderr) {
  TempDir dir;
  tarvo::test::write_file(dir.file("plain-file"), "not a folder");
  struct Case {
    std::string path;
    std::string folder;
  };
  const Case cases[] = {
      {dir.file("missing-folder/1700000000_log.log"), dir.file("missing-folder/")},
      {dir.file("plain-file/1700000000_log.log"), dir.file("plain-file/")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    testing::internal::CaptureStderr();
    EXPECT_FALSE(log_init(c.path));
    const std::string errors = testing::internal::GetCapturedStderr();
    // rfind starting at 0 can only match at position 0, so this checks that stderr begins with the
    // message naming the path, followed by an opening parenthesis.
    EXPECT_EQ(errors.rfind("Error: Could not open log file " + c.path + " (", 0), 0u) << errors;
    // The reason names the parent folder with a trailing slash, whether that folder is missing or
    // is a regular file.
    EXPECT_NE(errors.find("the folder " + c.folder + " cannot be written"), std::string::npos) << errors;
    EXPECT_EQ(errors.back(), '\n');
  }
}

// The log's name is predictable (the start second): a link planted there
// is refused rather than written through, and start-up goes on without a log.
TEST(Log, NeverWritesThroughALinkAtItsName) {
  TempDir dir;
  tarvo::test::write_file(dir.file("victim"), "victim's own bytes");
  const std::string symbolic = dir.file("1700000000_log.log");
  const std::string hard = dir.file("1700000001_log.log");
  ASSERT_EQ(symlink(dir.file("victim").c_str(), symbolic.c_str()), 0);
  ASSERT_EQ(link(dir.file("victim").c_str(), hard.c_str()), 0);
  // Both a symbolic link and a second hard link at the log's name must be refused; the hard link
  // shares the victim's inode.
  for (const std::string& path : {symbolic, hard}) {
    SCOPED_TRACE(path);
    testing::internal::CaptureStderr();
    EXPECT_FALSE(log_init(path));
    const std::string errors = testing::internal::GetCapturedStderr();
    EXPECT_EQ(errors.rfind("Error: Could not open log file " + path + " (", 0), 0u) << errors;
  }
  // The victim's bytes are unchanged, so neither path was written through.
  EXPECT_EQ(read_file(dir.file("victim")), "victim's own bytes");
}

TEST(Log, AppendsToTheFileOfAnEarlierRun) {
  TempDir dir;
  const std::string path = dir.file("same-second_log.log");
  ASSERT_TRUE(log_init(path));
  log_write(LOG_INFO, "first run");
  log_shutdown();
  ASSERT_TRUE(log_init(path));
  log_write(LOG_INFO, "second run");
  log_shutdown();
  const std::string text = read_file(path);
  const std::size_t first = text.find("first run");
  ASSERT_NE(first, std::string::npos);
  // The second run's text must come after the first run's, so the file is appended to and not
  // truncated.
  EXPECT_GT(text.find("second run"), first);
}

TEST(Log, NamesLevelsAndStampsLocalTime) {
  // Level values step by 16, from DEBUG at 16 to CRITICAL at 80; other values, such as 0 and 17,
  // are named UNKNOWN.
  EXPECT_STREQ(log_level_name(16), "DEBUG");
  EXPECT_STREQ(log_level_name(32), "INFO");
  EXPECT_STREQ(log_level_name(48), "WARN");
  EXPECT_STREQ(log_level_name(64), "ERROR");
  EXPECT_STREQ(log_level_name(80), "CRITICAL");
  EXPECT_STREQ(log_level_name(0), "UNKNOWN");
  // The stamp has no brackets of its own and is given to the second.
  EXPECT_TRUE(std::regex_match(log_timestamp(), std::regex(R"(\d{4}-\d\d-\d\d \d\d:\d\d:\d\d)")));
}

}  // namespace
