#pragma once

#include <cstdint>
#include <string>
#include <vector>

// The download engine's id of a download (aria2::A2Gid). 0 is no id.
using DownloadId = std::uint64_t;

// One download the engine reports active, as of the worker's last refresh.
struct StatusRecord {
  DownloadId gid = 0;
  std::int64_t totalLength = 0;      // 0 until the engine learns it
  std::int64_t completedLength = 0;
  std::int32_t downloadSpeed = 0;    // bytes per second
  std::int32_t uploadSpeed = 0;
  std::string filePath;              // first file; "N/A" when there is none
};

using StatusSnapshot = std::vector<StatusRecord>;

// One finished download: made by the worker, owned by whoever pops it.
struct CompletionRecord {
  DownloadId gid = 0;      // 0 when the engine never took the download
  std::string filePath;    // "Unknown" without files, "Unknown (handle gone)"
                           // when the engine no longer knows the id
  bool success = false;
  // Stopped, or refused at its end, for receiving more bytes than its size
  // bound; `completedLength` is what it had received by then.
  bool tooLarge = false;
  std::int64_t completedLength = 0;
  // The file the manager had the engine save this download as, in the
  // engine's form of the path; empty when the engine never took it.
  std::string savedAs;
};
