// The Win32 half of the platform layer against the system it wraps: each
// result is checked with a second, independent system call where one
// exists. Under Wine the registry is the WINEPREFIX's own.
#include <windows.h>
#include <shlobj.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "base/common/os_info.h"
#include "base/platform/append_file.h"
#include "base/platform/autostart.h"
#include "base/platform/cpuid.h"
#include "base/platform/desktop_launch.h"
#include "base/platform/error_codes.h"
#include "base/platform/file.h"
#include "base/platform/module.h"
#include "base/platform/network_adapters.h"
#include "base/platform/private_folder.h"
#include "base/platform/process.h"
#include "base/platform/registry.h"
#include "base/platform/system_info.h"
#include "base/platform/user_folders.h"
#include "base/platform/volume.h"
#include "base/platform/wide_text.h"
#include "base/download_manager/run_folder.h"
#include "base/system/system_helpers.h"
#include "bitness_support.h"

namespace platform = tarvo::platform;
namespace fs = std::filesystem;

namespace {

std::string utf8(const std::wstring& text) { return platform::wide_to_utf8(text); }
std::wstring wide(const std::string& text) { return platform::utf8_to_wide(text.data(), text.size()); }

// A fresh folder under the temporary folder, removed afterwards.
class TempFolder {
 public:
  // The name joins process id, tick count and a counter shared by every TempFolder of the process,
  // so two folders made in the same tick still differ, ending in -0 and -1.
  TempFolder() {
    wchar_t base[MAX_PATH + 1] = {};
    GetTempPathW(MAX_PATH + 1, base);
    path_ = fs::path(base) / (L"tarvo-test-" + std::to_wstring(GetCurrentProcessId()) + L"-" +
                              std::to_wstring(GetTickCount64()) + L"-" + std::to_wstring(counter_++));
    fs::create_directories(path_);
  }
  // Errors are swallowed so the destructor never throws while a failed test unwinds; whatever
  // cannot be removed stays behind.
  ~TempFolder() {
    std::error_code ignored;
    fs::remove_all(path_, ignored);
  }
  fs::path path_;

 private:
  static inline int counter_ = 0;
};

// A file that cannot be opened reads as "", the same as an empty one, so checks that expect text
// fail either way.
std::string read_all(const fs::path& path) {
  std::FILE* file = _wfopen(path.c_str(), L"rb");
  if (file == nullptr) return "";
  std::string out;
  char buffer[4096];
  std::size_t n;
  while ((n = std::fread(buffer, 1, sizeof(buffer), file)) > 0) out.append(buffer, n);
  std::fclose(file);
  return out;
}

// Wine's own export; Windows has none.
bool under_wine() {
  // The lookup goes through ntdll, which every process has loaded; on Windows the export is absent
  // and the call yields null.
  return GetProcAddress(GetModuleHandleW(L"ntdll.dll"), "wine_get_version") != nullptr;
}

// 32768 wide characters is the longest path Windows allows; the length returned excludes the
// terminator, so the string holds the path and nothing more.
std::wstring own_path() {
  wchar_t buffer[32768];
  const DWORD length = GetModuleFileNameW(nullptr, buffer, 32768);
  return std::wstring(buffer, length);
}

// Every path the program knows of itself is checked against GetModuleFileNameW: the folder keeps a
// trailing backslash and the resource folder is "resource\" below it.
TEST(Win32Module, NamesThisProgramFileAndItsFolder) {
  const std::wstring path = platform::module_file_name(nullptr);
  EXPECT_EQ(path, own_path());
  EXPECT_EQ(fs::path(path).filename(), L"win32_platform_tests.exe");
  EXPECT_EQ(platform::module_file_name(platform::own_module()), path) << "the code is linked into the program";
  EXPECT_EQ(platform::own_module(), GetModuleHandleW(nullptr));
  EXPECT_EQ(platform::path_separator(), L'\\');
  const std::string dir = get_exe_dir();
  ASSERT_FALSE(dir.empty());
  EXPECT_EQ(dir.back(), '\\');
  EXPECT_EQ(wide(dir), fs::path(path).parent_path().wstring() + L"\\");
  EXPECT_EQ(get_resource_dir(), dir + "resource\\");
}

// The valid text includes a four-byte sequence, which must become two UTF-16 units and convert
// back unchanged.
TEST(Win32WideText, Utf8AndUtf16) {
  const std::string text = "Gr\xC3\xB6\xC3\x9F" "e \xE6\x96\x87 \xF0\x9F\x98\x80";
  const std::wstring converted = platform::utf8_to_wide(text.data(), text.size());
  EXPECT_EQ(converted, L"Gr\u00F6\u00DFe \u6587 \xD83D\xDE00") << "a surrogate pair for U+1F600";
  EXPECT_EQ(platform::wide_to_utf8(converted), text);
  struct Case {
    const char* why;
    std::string bytes;
    std::wstring expected;
    bool wine_differs;
  };
  // Each case is checked for how many replacement characters it gives: one between a and b for the
  // lone byte, two for the overlong form; cases marked wine_differs run only on Windows.
  const Case cases[] = {
      {"a lone continuation byte", "a\x80" "b", L"a\uFFFDb", false},
      {"a truncated sequence", "\xE6\x96", L"\uFFFD", false},
      {"an overlong form", "\xC0\xAF", L"\uFFFD\uFFFD", false},
      // Windows replaces each maximal invalid part (ED, A0, 80); Wine takes
      // ED A0 as one.
      {"an encoded surrogate", "\xED\xA0\x80", L"\uFFFD\uFFFD\uFFFD", true},
      {"empty", "", L"", false},
  };
  for (const Case& c : cases) {
    if (c.wine_differs && under_wine()) {
      std::printf("skipped under Wine, whose converter differs here: %s\n", c.why);
      continue;
    }
    EXPECT_EQ(platform::utf8_to_wide(c.bytes.data(), c.bytes.size()), c.expected) << c.why;
  }
  // Although the string's length is 3, conversion stops at the NUL, so only "a" comes out.
  EXPECT_EQ(platform::wide_to_utf8(std::wstring(L"a\0b", 3)), "a") << "up to the first NUL";
  // A high surrogate with no partner becomes the three-byte UTF-8 replacement character rather
  // than being dropped.
  EXPECT_EQ(platform::wide_to_utf8(std::wstring(1, static_cast<wchar_t>(0xD800))), "\xEF\xBF\xBD")
      << "an unpaired surrogate";
}

// The file is written under its UTF-8 name and read back under the wide one, so both must name the
// same file, folder names with non-ASCII included.
TEST(Win32Files, WidePathsAndFolders) {
  TempFolder temp;
  const fs::path folder = temp.path_ / L"Ordner \u6587";
  fs::create_directories(folder);
  const std::string file = utf8((folder / L"Gr\u00F6\u00DFe.txt").wstring());
  {
    // The ScopedFile lives only in this block, so the file is closed and "data" flushed before
    // read_all looks.
    platform::Result<platform::ScopedFile> out = platform::open_file(file, "wb");
    ASSERT_TRUE(out.ok()) << out.status().system_error();
    ASSERT_NE(out.value().get(), nullptr);
    std::fputs("data", out.value().get());
  }
  EXPECT_EQ(read_all(folder / L"Gr\u00F6\u00DFe.txt"), "data") << "the UTF-8 path named the wide one";
  EXPECT_TRUE(platform::is_directory(utf8(folder.wstring())));
  // A trailing separator still names the folder.
  EXPECT_TRUE(platform::is_directory(utf8(folder.wstring()) + "\\"));
  EXPECT_FALSE(platform::is_directory(file));
  EXPECT_FALSE(platform::is_directory(utf8((folder / L"absent").wstring())));
  EXPECT_TRUE(platform::remove_file(file));
  EXPECT_FALSE(fs::exists(folder / L"Gr\u00F6\u00DFe.txt"));
  // The second removal fails: the file is gone.
  EXPECT_FALSE(platform::remove_file(file));
  const platform::Result<platform::ScopedFile> gone = platform::open_file(file, "rb");
  EXPECT_FALSE(gone.ok());
}

// The bytes i * 7 cycle through all 256 values, since 7 is odd, so any byte changed on the way (a
// CR added, a stop at a control byte) shows in the comparison.
TEST(Win32Files, RegularFilesAreReadWhole) {
  TempFolder temp;
  const fs::path file = temp.path_ / L"\u6587.bin";
  std::string contents(100000, '\0');
  for (std::size_t i = 0; i < contents.size(); ++i) contents[i] = static_cast<char>(i * 7);
  {
    std::FILE* out = _wfopen(file.c_str(), L"wb");
    ASSERT_NE(out, nullptr);
    std::fwrite(contents.data(), 1, contents.size(), out);
    std::fclose(out);
  }
  const fs::path empty = temp.path_ / L"empty";
  std::fclose(_wfopen(empty.c_str(), L"wb"));

  // The vector starts non-empty, so a read that appends instead of replacing shows up.
  std::vector<char> bytes = {'x'};
  EXPECT_TRUE(platform::is_readable_regular_file(utf8(file.wstring())));
  ASSERT_TRUE(platform::read_regular_file(utf8(file.wstring()), &bytes));
  EXPECT_EQ(std::string(bytes.begin(), bytes.end()), contents);
  // An empty file is a success that leaves the vector empty.
  ASSERT_TRUE(platform::read_regular_file(utf8(empty.wstring()), &bytes));
  EXPECT_TRUE(bytes.empty());

  // Anything else leaves the vector as it was.
  for (const fs::path& path : {temp.path_, temp.path_ / L"absent", fs::path(L"NUL")}) {
    // Reset every round: a folder, a missing file and the NUL device each must fail both calls and
    // leave 'k' in place.
    bytes = {'k'};
    EXPECT_FALSE(platform::is_readable_regular_file(utf8(path.wstring()))) << path;
    EXPECT_FALSE(platform::read_regular_file(utf8(path.wstring()), &bytes)) << path;
    EXPECT_EQ(bytes, std::vector<char>{'k'}) << path;
  }
}

// The install folder's write probe never goes through what holds its
// name: a second name of another file is removed, that file untouched; so
// is a symbolic link where the system lets the test make one.
TEST(Win32Files, WriteProbeNeverGoesThroughWhatHoldsItsName) {
  TempFolder temp;
  const fs::path probe = temp.path_ / L"94440509-9CA9-4E70-B406-D574DCFD31A3.tmp";
  const fs::path users_file = temp.path_ / L"letter.txt";
  const auto write = [](const fs::path& path, const char* text) {
    std::FILE* out = _wfopen(path.c_str(), L"wb");
    ASSERT_NE(out, nullptr);
    std::fputs(text, out);
    std::fclose(out);
  };
  // With nothing of that name there, the probe creates its file and removes it again, leaving
  // nothing.
  EXPECT_TRUE(platform::probe_file_creation(utf8(probe.wstring())));
  EXPECT_FALSE(fs::exists(probe));
  // A leftover regular file of that name does not make the probe fail.
  write(probe, "left by someone");
  EXPECT_TRUE(platform::probe_file_creation(utf8(probe.wstring()))) << "a file of that name is emptied";
  EXPECT_FALSE(fs::exists(probe));

  write(users_file, "the user's own words");
  // The probe's name becomes a second name of the user's file; writing through it would change the
  // letter, so the letter's text is checked afterwards.
  ASSERT_TRUE(CreateHardLinkW(probe.c_str(), users_file.c_str(), nullptr));
  EXPECT_TRUE(platform::probe_file_creation(utf8(probe.wstring())));
  EXPECT_EQ(read_all(users_file), "the user's own words");
  EXPECT_FALSE(fs::exists(probe));
  // Making a link without privilege can fail, and then this case is reported and skipped rather
  // than failed.
  if (CreateSymbolicLinkW(probe.c_str(), users_file.c_str(), SYMBOLIC_LINK_FLAG_ALLOW_UNPRIVILEGED_CREATE)) {
    EXPECT_TRUE(platform::probe_file_creation(utf8(probe.wstring())));
    EXPECT_EQ(read_all(users_file), "the user's own words");
    EXPECT_FALSE(fs::is_symlink(fs::symlink_status(probe)));
    EXPECT_FALSE(fs::exists(probe));
  } else {
    std::printf("no symbolic link could be made (%lu): that case is not tried\n", GetLastError());
  }

  // A folder of that name makes the probe fail instead of being removed.
  fs::create_directory(probe);
  EXPECT_FALSE(platform::probe_file_creation(utf8(probe.wstring())));
  EXPECT_TRUE(fs::is_directory(probe)) << "a folder of that name stays";
}

// The logs: bytes as given (no text-mode CR), and a held file's name
// cannot be renamed or deleted away while a writer that opens it by name,
// as the download engine does, still can.
TEST(Win32Files, LogFilesAppendAsGivenAndHeldNamesStay) {
  TempFolder temp;
  const std::string log = utf8((temp.path_ / L"\u6587_log.log").wstring());
  // Opened twice, so the second open must append rather than truncate; the expected bytes show no
  // extra CR before the LF.
  for (int run = 0; run < 2; ++run) {
    platform::Result<platform::ScopedFile> file = platform::open_file_for_append(log);
    ASSERT_TRUE(file.ok()) << file.status().system_error();
    std::fputs("line\r\n", file.value().get());
  }
  std::vector<char> bytes;
  ASSERT_TRUE(platform::read_regular_file(log, &bytes));
  EXPECT_EQ(std::string(bytes.begin(), bytes.end()), "line\r\nline\r\n");
  // A folder cannot be opened for appending.
  EXPECT_FALSE(platform::open_file_for_append(utf8(temp.path_.wstring())).ok()) << "a folder";

  const fs::path engine_log = temp.path_ / L"1700000000_aria2.log";
  {
    // While held, a writer that opens the name with _wfopen still gets in, but renaming and
    // deleting the name both fail.
    platform::Result<platform::HeldFile> held = platform::HeldFile::open(utf8(engine_log.wstring()));
    ASSERT_TRUE(held.ok()) << held.status().system_error();
    std::FILE* writer = _wfopen(wide(held.value().name()).c_str(), L"ab");
    ASSERT_NE(writer, nullptr);
    std::fputs("engine\n", writer);
    std::fclose(writer);
    EXPECT_FALSE(MoveFileW(engine_log.c_str(), (temp.path_ / L"moved").c_str()));
    EXPECT_FALSE(DeleteFileW(engine_log.c_str()));
  }
  // After the block releases the hold, the writer's line is there and the rename succeeds.
  ASSERT_TRUE(platform::read_regular_file(utf8(engine_log.wstring()), &bytes));
  EXPECT_EQ(std::string(bytes.begin(), bytes.end()), "engine\n");
  EXPECT_TRUE(MoveFileW(engine_log.c_str(), (temp.path_ / L"moved").c_str())) << "free once released";
}

// Two RunFolders made by one process must get different folders, both below
// LOCAL_APPDATA\tarvo\downloads\.
TEST(Win32Folders, RunDownloadFolderIsNewEachTimeBelowLocalAppData) {
  wchar_t local[MAX_PATH] = {};
  ASSERT_EQ(SHGetFolderPathW(nullptr, CSIDL_LOCAL_APPDATA, nullptr, SHGFP_TYPE_CURRENT, local), S_OK);
  RunFolder first;
  RunFolder second;
  ASSERT_TRUE(first.Create());
  ASSERT_TRUE(second.Create());
  EXPECT_NE(first.Path(), second.Path());
  const std::wstring parent = std::wstring(local) + L"\\tarvo\\downloads\\";
  // rfind with start 0 finds the parent only as a prefix, so 0 means the path starts with it.
  EXPECT_EQ(wide(first.Path()).rfind(parent, 0), 0u) << first.Path();
  EXPECT_TRUE(platform::is_directory(first.Path()));
  // Held: nobody can rename it away or remove it meanwhile.
  const std::wstring held = wide(first.Path());
  // A created RunFolder is held: both renaming and removing it fail.
  EXPECT_FALSE(MoveFileExW(held.c_str(), (held + L"-away").c_str(), 0));
  EXPECT_FALSE(RemoveDirectoryW(held.c_str()));
  const std::string kept = second.Path();
  std::fclose(_wfopen((wide(kept) + L"\\file").c_str(), L"wb"));
  {
    // Held as a run holds it, so that another program's clean-up of
    // abandoned folders leaves it here meanwhile.
    const HANDLE looking = CreateFileW(wide(kept).c_str(), FILE_LIST_DIRECTORY, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                       nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    // The handle shares reading and writing but not deletion, so the folder cannot be removed
    // while it is open.
    ASSERT_NE(looking, INVALID_HANDLE_VALUE);
    // RemoveIfEmpty refuses while a file is inside, and the folder stays.
    EXPECT_FALSE(second.RemoveIfEmpty()) << "not empty";
    EXPECT_TRUE(platform::is_directory(kept));
    // Once the file is gone and the test's handle closed, nothing holds the folder any more, so
    // the plain system call removes it.
    EXPECT_TRUE(DeleteFileW((wide(kept) + L"\\file").c_str()));
    CloseHandle(looking);
  }
  EXPECT_TRUE(RemoveDirectoryW(wide(kept).c_str())) << "let go";
  const std::string removed = first.Path();
  // The first folder is empty, so RemoveIfEmpty succeeds and the folder is gone.
  EXPECT_TRUE(first.RemoveIfEmpty());
  EXPECT_FALSE(platform::is_directory(removed));
  EXPECT_TRUE(platform::create_roaming_app_data_folder());
  EXPECT_TRUE(platform::is_directory(utf8(platform::roaming_app_data_folder())));
}

// A folder that a killed run left (nobody holds it any more) is removed
// with its files; one a live run holds, one named otherwise and a link
// named like ours stay, and so do the files behind the link.
TEST(Win32Folders, AbandonedRunFoldersAreRemovedAndNothingElse) {
  // A name counts as a run folder only as "run-" plus sixteen hex digits: short_name has fifteen
  // and not_hex ends in g and h, so both stay, as does the cache- folder.
  TempFolder temp;
  const fs::path& parent = temp.path_;
  const auto with_files = [](const fs::path& folder) {
    fs::create_directories(folder);
    std::fclose(_wfopen((folder / L"package.exe").c_str(), L"wb"));
    std::fclose(_wfopen((folder / L"package.exe.aria2").c_str(), L"wb"));
  };
  // The live folder stays held for as long as the PrivateFolder lives, which is to the end of the
  // test.
  platform::Result<platform::PrivateFolder> live = platform::PrivateFolder::create(utf8(parent.wstring()), "run-");
  ASSERT_TRUE(live.ok()) << live.status().system_error();
  const fs::path live_path = fs::path(wide(live.value().path()));
  with_files(live_path);
  const fs::path ended = parent / L"run-00001234abcdef99";
  const fs::path ended_empty = parent / L"run-00001234abcdef98";
  const fs::path held = parent / L"run-00001234abcdef97";
  const fs::path other_name = parent / L"cache-00001234abcdef99";
  const fs::path short_name = parent / L"run-00001234abcdef9";
  const fs::path not_hex = parent / L"run-00001234abcdefgh";
  for (const fs::path& folder : {ended, held, other_name, short_name, not_hex}) with_files(folder);
  // An abandoned folder left empty is removed as well.
  fs::create_directories(ended_empty);
  // Open as another live run holds its folder.
  const HANDLE holder = CreateFileW(held.c_str(), FILE_LIST_DIRECTORY, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                    OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  ASSERT_NE(holder, INVALID_HANDLE_VALUE);
  const fs::path target = parent / L"elsewhere";
  with_files(target);
  const fs::path link = parent / L"run-00001234abcdef96";
  // Wine's CreateSymbolicLinkW reports success without making a link.
  const bool link_call = CreateSymbolicLinkW(link.c_str(), target.c_str(), SYMBOLIC_LINK_FLAG_DIRECTORY) != 0;
  const DWORD link_error = link_call ? 0 : GetLastError();
  const DWORD link_attributes = GetFileAttributesW(link.c_str());
  // Counted as linked only when the name also carries a reparse point, so a reported success with
  // no link is treated as no link.
  const bool linked = link_call && link_attributes != INVALID_FILE_ATTRIBUTES &&
                      (link_attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0;

  // Exactly two go, ended and ended_empty: the live and held folders are open, three names do not
  // match, and the link is left alone.
  EXPECT_EQ(platform::PrivateFolder::remove_abandoned(utf8(parent.wstring()), "run-"), 2);
  EXPECT_FALSE(fs::exists(ended));
  EXPECT_FALSE(fs::exists(ended_empty));
  for (const fs::path& folder : {live_path, held, other_name, short_name, not_hex, target}) {
    EXPECT_TRUE(fs::exists(folder / L"package.exe")) << folder;
    EXPECT_TRUE(fs::exists(folder / L"package.exe.aria2")) << folder;
  }
  if (linked) {
    // (the C++ library here does not see Windows links as links)
    const DWORD attributes = GetFileAttributesW(link.c_str());
    // The link survives as a link, and the files behind it were checked above with target.
    EXPECT_NE(attributes, INVALID_FILE_ATTRIBUTES) << "the link was removed";
    EXPECT_NE(attributes & FILE_ATTRIBUTE_REPARSE_POINT, 0u);
  } else {
    std::printf("[ SKIPPED  ] a link named like ours: no symbolic links here (error %lu)\n", link_error);
  }

  // Let go, the other run's folder goes with the next clean-up.
  CloseHandle(holder);
  // With the handle closed, only the held folder goes; the live one is still held by its
  // PrivateFolder.
  EXPECT_EQ(platform::PrivateFolder::remove_abandoned(utf8(parent.wstring()), "run-"), 1);
  EXPECT_FALSE(fs::exists(held));
  EXPECT_TRUE(fs::exists(live_path / L"package.exe"));
  // RemoveDirectoryW on a directory link removes the link itself, not the target.
  if (linked) RemoveDirectoryW(link.c_str());
}

// The folder has no trailing backslash and, when APPDATA is set, names the same folder.
TEST(Win32Folders, RoamingAppDataIsTheUsersFolder) {
  const std::wstring folder = platform::roaming_app_data_folder();
  ASSERT_FALSE(folder.empty());
  EXPECT_NE(folder.back(), L'\\');
  EXPECT_TRUE(platform::is_directory(utf8(folder)));
  wchar_t variable[MAX_PATH] = {};
  if (GetEnvironmentVariableW(L"APPDATA", variable, MAX_PATH) > 0) {
    EXPECT_EQ(fs::path(folder), fs::path(variable));
  }
}

// A key of its own under HKCU, removed with everything below it.
class Win32Registry : public ::testing::Test {
 protected:
  // The key carries the process id, so parallel runs do not collide, and the whole tree goes after
  // each test.
  void TearDown() override { RegDeleteTreeW(HKEY_CURRENT_USER, wide_key_.c_str()); }

  std::string key_ = "Software\\TarvoTests\\Registry" + std::to_string(GetCurrentProcessId());
  std::wstring wide_key_ = wide(key_);
};

TEST_F(Win32Registry, RoundTripThroughTheRealRegistry) {
  platform::RegistryKey key;
  // Before create the key does not exist, so opening it to read fails with not found.
  EXPECT_EQ(key.open(platform::kCurrentUser, key_, platform::kRegistryRead).code(),
            platform::kErrorFileNotFound);
  ASSERT_EQ(key.create(platform::kCurrentUser, key_ + "\\Sub").code(), platform::kErrorSuccess);
  // Seven bytes: the version text with its terminating NUL, which must come back too.
  const std::string version("7.60.5\0", 7);
  EXPECT_EQ(key.set_value("Version", version.data(), 7).code(), platform::kErrorSuccess);
  const std::wstring folder = L"C:\\Program Files\\Gr\u00F6\u00DFe";
  // The size is in bytes and includes the UTF-16 terminator.
  EXPECT_EQ(key.set_value("installDir", folder.c_str(), static_cast<std::uint32_t>((folder.size() + 1) * 2)).code(),
            platform::kErrorSuccess);
  key.close();

  // What another program sees: the bytes, under the key's path.
  char seen[64] = {};
  DWORD seen_size = sizeof(seen);
  // RegGetValueW with RRF_RT_ANY hands back the stored bytes and their count, so seen_size must be
  // 7.
  ASSERT_EQ(RegGetValueW(HKEY_CURRENT_USER, (wide_key_ + L"\\Sub").c_str(), L"Version", RRF_RT_ANY, nullptr, seen,
                         &seen_size),
            ERROR_SUCCESS);
  EXPECT_EQ(std::string(seen, seen_size), version);

  // The wide-path overload of open must reach the same key as the UTF-8 one.
  ASSERT_EQ(key.open(platform::kCurrentUser, wide_key_ + L"\\Sub", platform::kRegistryRead).code(),
            platform::kErrorSuccess);
  char buffer[256];
  std::uint32_t size = sizeof(buffer);
  EXPECT_EQ(key.query_value("Version", buffer, &size).code(), platform::kErrorSuccess);
  EXPECT_EQ(std::string(buffer, size), version);
  size = sizeof(buffer);
  EXPECT_EQ(key.query_value(std::wstring(L"installDir"), buffer, &size).code(), platform::kErrorSuccess);
  EXPECT_EQ(size, (folder.size() + 1) * 2);
  EXPECT_EQ(std::wstring(reinterpret_cast<const wchar_t*>(buffer)), folder);
  // A 3-byte buffer is too small: the call reports more data and sets size to the 7 bytes needed.
  size = 3;
  EXPECT_EQ(key.query_value("Version", buffer, &size).code(), platform::kErrorMoreData);
  EXPECT_EQ(size, 7u);
  // A null buffer with size 0 only asks for the size, and succeeds.
  size = 0;
  EXPECT_EQ(key.query_value("Version", nullptr, &size).code(), platform::kErrorSuccess);
  EXPECT_EQ(size, 7u);
  size = sizeof(buffer);
  EXPECT_EQ(key.query_value("absent", buffer, &size).code(), platform::kErrorFileNotFound);
  // Opened to read only, writing and deleting values are both denied.
  EXPECT_EQ(key.set_value("Version", "8", 1).code(), platform::kErrorAccessDenied) << "opened to read";
  EXPECT_EQ(key.delete_value("Version").code(), platform::kErrorAccessDenied);
  key.close();

  ASSERT_EQ(key.open(platform::kCurrentUser, key_ + "\\Sub", platform::kRegistrySetValue).code(),
            platform::kErrorSuccess);
  EXPECT_EQ(key.delete_value("Version").code(), platform::kErrorSuccess);
  // Deleting twice: the second finds nothing.
  EXPECT_EQ(key.delete_value("Version").code(), platform::kErrorFileNotFound);
  key.close();

  ASSERT_EQ(key.open(platform::kCurrentUser, key_, platform::kRegistryRead).code(),
            platform::kErrorSuccess);
  size = sizeof(buffer);
  // Sub is a subkey, not a value, so no value of that name is found.
  EXPECT_EQ(key.query_value("Sub", buffer, &size).code(), platform::kErrorFileNotFound)
      << "a subkey is no value";
  key.close();
}

// Each path holds a part such as "..", "." or a forward slash, and create must refuse it as an
// invalid parameter.
TEST_F(Win32Registry, PathsTheStoreRefusesElsewhereAreRefusedHereToo) {
  platform::RegistryKey key;
  for (const char* part : {"\\..\\x", "\\.", "\\a/b"}) {
    EXPECT_EQ(key.create(platform::kCurrentUser, key_ + part).code(),
              platform::kErrorInvalidParameter)
        << part;
  }
}

// The value is written to HKCU's Run key, read back as REG_SZ by a plain system call, and deleted;
// a second delete finds nothing.
TEST(Win32Autostart, TheRunKeyGetsAndLosesTheValue) {
  const std::string name = "TarvoTestAutostart" + std::to_string(GetCurrentProcessId());
  const std::string program = "C:\\Program Files\\Tarvo\\Gr\xC3\xB6\xC3\x9F" "e.exe";
  ASSERT_EQ(platform::autostart_open().code(), platform::kErrorSuccess);
  ASSERT_EQ(platform::autostart_write(name, program).code(), platform::kErrorSuccess);
  wchar_t seen[MAX_PATH] = {};
  DWORD size = sizeof(seen);
  const wchar_t* run = L"Software\\Microsoft\\Windows\\CurrentVersion\\Run";
  ASSERT_EQ(RegGetValueW(HKEY_CURRENT_USER, run, wide(name).c_str(), RRF_RT_REG_SZ, nullptr, seen, &size),
            ERROR_SUCCESS);
  EXPECT_EQ(std::wstring(seen), wide(program));
  EXPECT_EQ(platform::autostart_delete(name).code(), platform::kErrorSuccess);
  EXPECT_EQ(platform::autostart_delete(name).code(), platform::kErrorFileNotFound);
}

class Win32Process : public ::testing::Test {
 protected:
  // The arguments start this program in child mode: the exit code, the output file, then the
  // extras, which the child writes one per line.
  std::vector<std::string> child_argv(unsigned code, const std::vector<std::string>& extra) {
    std::vector<std::string> argv = {utf8(own_path()), "child", std::to_string(code), utf8(output_.wstring())};
    argv.insert(argv.end(), extra.begin(), extra.end());
    return argv;
  }

  TempFolder temp_;
  fs::path output_ = temp_.path_ / L"arguments.txt";
};

TEST_F(Win32Process, ArgumentsArriveAsGivenAndTheExitCodeComesBack) {
  // The extras test the quoting: an empty argument, a quote inside, a trailing backslash,
  // backslashes before a quote and non-ASCII text must all survive being joined into a line and
  // split again by the child.
  const std::vector<std::string> extra = {"plain", "with space", "", "quote\"inside", "back\\slash\\",
                                          "tail\\\\\"q", "\xE6\x96\x87"};
  const std::vector<std::string> argv = child_argv(7, extra);
  const platform::Result<platform::ProgramFile> program = platform::ProgramFile::open(argv[0]);
  ASSERT_TRUE(program.ok()) << program.status().message();
  ASSERT_TRUE(program.value().is_open());
  // A successful open carries an empty message.
  EXPECT_EQ(program.status().message(), "");
  platform::Result<platform::Process> process = program.value().start(argv);
  ASSERT_TRUE(process.ok()) << process.status().system_error();
  EXPECT_EQ(process.status().system_error(), 0);
  EXPECT_EQ(process.value().wait(), 7);
  EXPECT_FALSE(process.value().is_running());
  EXPECT_EQ(process.value().exit_code(), 7);
  std::string expected;
  for (const std::string& argument : extra) expected += argument + "\n";
  // One line per extra; the empty argument gives an empty line.
  EXPECT_EQ(read_all(output_), expected);
}

// A line given as a line is handed over as written, not split and joined
// again: a program reading its raw command line sees every quote, blank
// and escape of it, as UTF-16.
TEST_F(Win32Process, TheCommandLineArrivesAsWritten) {
  const std::string program = utf8(own_path());
  const std::vector<std::string> argv = {program, "raw-line", utf8(output_.wstring())};
  // The program and the output file are quoted, so the child finds its file as the third argument
  // whatever blanks the paths hold.
  const std::string head = "\"" + program + "\" raw-line \"" + argv[2] + "\"";
  const struct {
    const char* what;
    std::string line;
  } cases[] = {
      {"plain values in quotes", head + " /S \"D:\\Apps\\TarvoSkorvel\" /P \"1\""},
      {"blanks inside and between", head + " /I \" \"  /S \"D:\\My Apps\\Tarvo Skorvel\"\t/E \"0\" "},
      {"a folder ending in a backslash", head + " /S \"D:\\Apps\\\\\" /P \"0\""},
      {"non-ASCII text", head + " /S \"D:\\\xE4\xBA\x91\xE7\x9B\x98\\T\xC3\xA4rv\xC3\xB6 \xF0\x9F\x98\x80\""},
  };
  const platform::Result<platform::ProgramFile> opened = platform::ProgramFile::open(program);
  ASSERT_TRUE(opened.ok()) << opened.status().message();
  for (const auto& c : cases) {
    fs::remove(output_);
    // The line goes to the child as written; argv only names what to start.
    platform::Result<platform::Process> process = opened.value().start(c.line, argv);
    ASSERT_TRUE(process.ok()) << c.what << ": " << process.status().system_error();
    EXPECT_EQ(process.value().wait(), 0) << c.what;
    EXPECT_EQ(read_all(output_), c.line) << c.what;
  }
  // An empty line or an empty argv is refused, in both cases with file not found.
  EXPECT_EQ(opened.value().start("", argv).status().system_error(), ERROR_FILE_NOT_FOUND) << "no line";
  EXPECT_EQ(opened.value().start(head, {}).status().system_error(), ERROR_FILE_NOT_FOUND) << "no argv";
}

TEST_F(Win32Process, ExitCodesAndFailures) {
  platform::Result<platform::ProgramFile> opened = platform::ProgramFile::open(utf8(own_path()));
  ASSERT_TRUE(opened.ok()) << opened.status().message();
  platform::ProgramFile& program = opened.value();
  ASSERT_TRUE(program.is_open()) << opened.status().message();
  // Sealing an opened program succeeds with system error 0.
  const platform::Status made = program.seal();
  EXPECT_TRUE(made.ok());
  EXPECT_EQ(made.system_error(), 0);
  // 0xFFFFFFFF comes back as -1 after the int cast, and wait returns the same code when asked
  // again.
  for (unsigned code : {0u, 4u, 0xFFFFFFFFu}) {
    platform::Result<platform::Process> process = program.start(child_argv(code, {}));
    ASSERT_TRUE(process.ok()) << process.status().system_error();
    EXPECT_EQ(process.value().wait(), static_cast<int>(code)) << code;
    EXPECT_EQ(process.value().wait(), static_cast<int>(code)) << "the same code again";
    // After the move the source is empty and wait gives -1, while the moved Process keeps the
    // code.
    platform::Process moved = std::move(process.value());
    EXPECT_FALSE(process.value().is_valid());
    EXPECT_EQ(process.value().wait(), -1) << "moved away";
    EXPECT_EQ(moved.exit_code(), static_cast<int>(code)) << code;
  }
  // An empty argv starts nothing.
  EXPECT_FALSE(program.start({}).ok()) << "no argv[0]";
  platform::ProgramFile moved = std::move(program);
  EXPECT_FALSE(program.is_open());
  EXPECT_TRUE(moved.is_open());
  const platform::Result<platform::Process> closed = program.start(child_argv(0, {}));
  EXPECT_FALSE(closed.ok()) << "a closed file starts nothing";
  // The moved-from ProgramFile is closed, and starting from it fails with an invalid handle.
  EXPECT_EQ(closed.status().system_error(), ERROR_INVALID_HANDLE);
  moved.close();
  EXPECT_FALSE(moved.is_open());
  // After close, native_handle is INVALID_HANDLE_VALUE as an integer.
  EXPECT_EQ(moved.native_handle(), reinterpret_cast<std::intptr_t>(INVALID_HANDLE_VALUE));
  // A default-made Process is invalid, not running, and waits to -1.
  platform::Process none;
  EXPECT_FALSE(none.is_valid());
  EXPECT_FALSE(none.is_running());
  EXPECT_EQ(none.wait(), -1);
}

// Messages are checked by prefix: a missing file's message goes on after "cannot open the file: ",
// while the folder and the NUL device are both not regular files.
TEST_F(Win32Process, OpenRefusesWhatIsNoRegularFile) {
  const struct {
    fs::path path;
    const char* problem;
  } cases[] = {
      {temp_.path_ / L"absent.exe", "cannot open the file: "},
      {temp_.path_, "not a regular file"},
      {L"NUL", "not a regular file"},
  };
  for (const auto& c : cases) {
    const platform::Result<platform::ProgramFile> program = platform::ProgramFile::open(utf8(c.path.wstring()));
    EXPECT_FALSE(program.ok()) << c.path;
    const std::string& problem = program.status().message();
    EXPECT_EQ(problem.rfind(c.problem, 0), 0u) << c.path << ": " << problem;
  }
}

// While open, the file at the path can be neither changed, renamed, deleted
// nor replaced, so the file started is the one opened (and checked).
TEST_F(Win32Process, TheOpenFileCannotBeReplaced) {
  const fs::path copy = temp_.path_ / L"program.exe";
  const fs::path other = temp_.path_ / L"other.exe";
  ASSERT_TRUE(CopyFileW(own_path().c_str(), copy.c_str(), TRUE));
  ASSERT_TRUE(CopyFileW(own_path().c_str(), other.c_str(), TRUE));
  const platform::Result<platform::ProgramFile> opened = platform::ProgramFile::open(utf8(copy.wstring()));
  ASSERT_TRUE(opened.ok()) << opened.status().message();
  const platform::ProgramFile& program = opened.value();
  ASSERT_TRUE(program.is_open());

  // Even offering every share mode, the open for writing is refused, and so are deleting, renaming
  // and replacing the file with another.
  HANDLE writer = CreateFileW(copy.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                              nullptr, OPEN_EXISTING, 0, nullptr);
  EXPECT_EQ(writer, INVALID_HANDLE_VALUE) << "opened for writing";
  if (writer != INVALID_HANDLE_VALUE) CloseHandle(writer);
  EXPECT_FALSE(DeleteFileW(copy.c_str()));
  EXPECT_FALSE(MoveFileExW(copy.c_str(), (temp_.path_ / L"renamed.exe").c_str(), 0));
  EXPECT_FALSE(MoveFileExW(other.c_str(), copy.c_str(), MOVEFILE_REPLACE_EXISTING));

  std::vector<std::string> argv = child_argv(5, {"from the copy"});
  // The child starts from the held copy and writes its one extra, which proves the started file is
  // the one opened.
  argv[0] = utf8(copy.wstring());
  platform::Result<platform::Process> process = program.start(argv);
  ASSERT_TRUE(process.ok()) << process.status().system_error();
  EXPECT_EQ(process.value().wait(), 5);
  EXPECT_EQ(read_all(output_), "from the copy\n");
}

// From the open (the check reads through it) until the process has
// started, no other process can open the program for writing; once it is
// let go and the process has ended, one can.
TEST_F(Win32Process, NoOtherProcessCanWriteTheProgramUntilItStarted) {
  const fs::path copy = temp_.path_ / L"package.exe";
  ASSERT_TRUE(CopyFileW(own_path().c_str(), copy.c_str(), TRUE));
  // This program itself, opened, serves to start the try-write child, which exits with 0 or the
  // error it met.
  const platform::Result<platform::ProgramFile> own = platform::ProgramFile::open(utf8(own_path()));
  ASSERT_TRUE(own.ok()) << own.status().message();
  auto second_process_writes = [&] {
    platform::Result<platform::Process> writer = own.value().start({utf8(own_path()), "try-write", utf8(copy.wstring())});
    EXPECT_TRUE(writer.ok()) << writer.status().system_error();
    return writer.ok() ? writer.value().wait() : -1;
  };
  platform::Result<platform::ProgramFile> opened = platform::ProgramFile::open(utf8(copy.wstring()));
  ASSERT_TRUE(opened.ok()) << opened.status().message();
  ASSERT_TRUE(opened.value().seal().ok());
  // After open and seal, the second process's write open fails with a sharing violation.
  EXPECT_EQ(second_process_writes(), ERROR_SHARING_VIOLATION) << "opened for writing before the start";

  std::vector<std::string> argv = child_argv(3, {"started"});
  argv[0] = utf8(copy.wstring());
  platform::Result<platform::Process> started = opened.value().start(argv);
  ASSERT_TRUE(started.ok()) << started.status().system_error();
  // The file is let go right after the start; once the child has ended, the write succeeds and the
  // child exits 0.
  opened.value().close();
  EXPECT_EQ(started.value().wait(), 3);
  EXPECT_EQ(read_all(output_), "started\n");
  EXPECT_EQ(second_process_writes(), 0) << "the file can be written once nobody holds it";
}

TEST_F(Win32Process, DetachedStartRunsTheProgram) {
  // A desktop user that is found supplies the shell's token; kNone under Wine is skipped;
  // otherwise the lookup must say the program is not elevated.
  platform::DesktopUser user;
  const platform::DesktopUserLookup lookup = platform::find_desktop_user(&user);
  const platform::DesktopUser* as_shell = nullptr;
  if (lookup == platform::DesktopUserLookup::kFound) {
    as_shell = &user;
  } else if (lookup == platform::DesktopUserLookup::kNone && under_wine()) {
    // Wine gives its programs an elevated token and registers no shell
    // window, so there is no shell token to start with.
    std::printf("skipped under Wine: no shell window, the start with the shell's token is not tried\n");
  } else {
    EXPECT_EQ(lookup, platform::DesktopUserLookup::kNotElevated) << "elevated, yet no desktop shell";
  }
  const std::vector<std::string> argv = child_argv(0, {"detached"});
  ASSERT_EQ(platform::start_detached_process(argv, as_shell).system_error(), 0);
  // The detached child is not waited on, so its output is polled every 50 ms for up to 60 seconds.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (read_all(output_) != "detached\n" && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  EXPECT_EQ(read_all(output_), "detached\n");
  // A missing program fails with file not found, with no desktop user given.
  EXPECT_EQ(platform::start_detached_process({utf8((temp_.path_ / L"absent.exe").wstring())}, nullptr).system_error(),
            ERROR_FILE_NOT_FOUND);
}

TEST(Win32Machine, ProcessorAndSystem) {
  std::uint32_t registers[4] = {};
  ASSERT_TRUE(platform::cpuid_supported());
  ASSERT_TRUE(platform::cpuid(0, 0, registers));
  EXPECT_GE(registers[0], 1u) << "leaf 1 exists on every x86 processor in use";
  std::string vendor;
  // Leaf 0 spreads its twelve vendor characters over registers 1, 3 and 2, in that order; each
  // must be printable ASCII.
  for (int index : {1, 3, 2}) vendor.append(reinterpret_cast<const char*>(&registers[index]), 4);
  for (char c : vendor) EXPECT_TRUE(c >= 0x20 && c < 0x7F) << vendor;
  EXPECT_TRUE(platform::os_major_version_at_least_vista());
}

// A 32-bit program on 64-bit Windows is told x86 by its own system
// information; the native one says what the system is, and so whether the
// default-viewer option shows.
TEST(Win32Machine, SixtyFourBitWindowsWhateverTheProgramsBitness) {
  ASSERT_TRUE(tarvo::win32_test::windows_is_64_bit()) << "a 32-bit Windows: the tests need a 64-bit one";
  // The native architecture is AMD64 whatever this program's bitness, while GetSystemInfo below
  // tells a 32-bit program x86.
  EXPECT_EQ(platform::native_processor_architecture(), platform::kArchitectureAmd64);
  EXPECT_TRUE(is64BitWindows());
  SYSTEM_INFO own{};
  GetSystemInfo(&own);
  EXPECT_EQ(own.wProcessorArchitecture,
            tarvo::win32_test::kOwnBits == 64 ? PROCESSOR_ARCHITECTURE_AMD64 : PROCESSOR_ARCHITECTURE_INTEL)
      << "what a " << tarvo::win32_test::kOwnBits << "-bit program is told of itself";
}

TEST(Win32Machine, VolumeSerialOfTheSystemDrive) {
  std::uint32_t by_root = 0, by_device = 0;
  // The serial must be the same by root path, by device path and by GetVolumeInformationW.
  ASSERT_TRUE(platform::volume_serial_number("C:\\", &by_root));
  ASSERT_TRUE(platform::volume_serial_number("\\\\.\\C:", &by_device));
  EXPECT_EQ(by_root, by_device);
  DWORD serial = 0;
  ASSERT_TRUE(GetVolumeInformationW(L"C:\\", nullptr, 0, &serial, nullptr, nullptr, nullptr, 0));
  EXPECT_EQ(by_root, serial);
  // A path on D: comes back unchanged.
  EXPECT_EQ(platform::program_drive_path("D:\\Setup\\"), "D:\\Setup\\");
}

TEST(Win32Machine, AdaptersAreWellFormed) {
  const platform::AdapterListing listing = platform::list_network_adapters();
  ASSERT_TRUE(listing.ok()) << listing.status().system_error();
  for (const platform::NetworkAdapter& adapter : listing.value()) {
    EXPECT_FALSE(adapter.name.empty());
    // Each adapter has a name, a physical address of at most 8 bytes and a positive interface
    // type.
    EXPECT_LE(adapter.physical_address.size(), 8u) << adapter.name;
    EXPECT_GT(adapter.interface_type, 0) << adapter.name;
  }
  // An unknown adapter fails at the step that opens its connection key, with not found both as the
  // platform code and as the system error.
  const platform::AdapterResult<std::string> absent = platform::adapter_pnp_instance_id("{no-such-adapter}");
  EXPECT_EQ(absent.failed_step(), platform::AdapterStep::kOpenKey) << "the connection key cannot be opened";
  EXPECT_EQ(absent.status().code(), platform::kErrorFileNotFound);
  EXPECT_EQ(absent.status().system_error(), ERROR_FILE_NOT_FOUND);
}

}  // namespace
