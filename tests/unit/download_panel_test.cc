/*
 * Checks the panel's text builders against fixed UTF-8 strings: download progress percent, speed
 * with time remaining, install progress and the message chosen for each installer exit code.
 */
#include "downloadpanel/download_panel.h"

#include <gtest/gtest.h>

namespace {

// Percent truncates (199 of 200 shows 99) and is 0 when the total is 0 or less. Speed is bytes per
// second over 1048576 with one decimal, so 3145728 shows 3.0. Time left is the remaining bytes
// over the speed in minutes and seconds, so 125 bytes at 1 per second give 2 and 5, and speed 0
// gives 0 and 0.
TEST(DownloadPanelTexts, PercentSpeedAndTimeRemaining) {
  struct Case {
    int completed, total;
    double speed;
    const char* progress;
    const char* speed_text;
  } cases[] = {
      {50, 200, 0, "正在下载中，已完成 25%", "下载速度 0.0MB/s  预计剩余: 0分0秒"},
      {199, 200, 0, "正在下载中，已完成 99%", "下载速度 0.0MB/s  预计剩余: 0分0秒"},
      {0, 0, 0, "正在下载中，已完成 0%", "下载速度 0.0MB/s  预计剩余: 0分0秒"},
      {5, -1, 0, "正在下载中，已完成 0%", "下载速度 0.0MB/s  预计剩余: 0分0秒"},
      {0, 31457280, 3145728, "正在下载中，已完成 0%", "下载速度 3.0MB/s  预计剩余: 0分10秒"},
      {0, 125, 1, "正在下载中，已完成 0%", "下载速度 0.0MB/s  预计剩余: 2分5秒"},
      {100, 100, 52429, "正在下载中，已完成 100%", "下载速度 0.1MB/s  预计剩余: 0分0秒"},
      {2000000000, 1, 0, "正在下载中，已完成 2147483647%", "下载速度 0.0MB/s  预计剩余: 0分0秒"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(download_progress_text(c.completed, c.total).utf8_string(), c.progress) << c.completed;
    EXPECT_EQ(download_speed_text(c.completed, c.total, c.speed).utf8_string(), c.speed_text)
        << c.completed << " " << c.speed;
  }
  EXPECT_EQ(install_progress_text(6, 100).utf8_string(), "正在安装客户端，已完成 6%");
  EXPECT_EQ(install_progress_text(3, 0).utf8_string(), "正在安装客户端，已完成 0%");
}

// Codes 1 to 7 each have their own message, while 8, -1 and 255 get the general one.
TEST(DownloadPanelTexts, MessagePerExitCode) {
  const char* const general = "安装失败，请重启程序尝试。";
  struct Case {
    int code;
    const char* text;
  } cases[] = {
      {1, "安装目录无效"}, {2, "磁盘空间不足"}, {3, "目录没有写权限"}, {4, "系统权限限制"},
      {5, "创建目录失败"}, {6, "系统不支持"},   {7, "临时目录空间不足，解压失败"},
      {8, general},        {-1, general},       {255, general},
  };
  for (const Case& c : cases) EXPECT_EQ(install_failure_text(c.code).utf8_string(), c.text) << c.code;
}

}  // namespace
