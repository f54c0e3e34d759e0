#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>

// The rules an install folder must pass before the set-up page lets the
// install start. Pure functions over wide path texts with the separator
// given ('\\' for Windows paths, '/' for POSIX ones), so the Windows forms
// are tested on any machine; the machine is asked only through the
// InstallDirQueries the caller fills. Any thread.

// Why a folder is refused; the page shows the text in its message line.
inline constexpr wchar_t MSG_INVALID_INSTALL_DIR[] = L"安装目录无效";
inline constexpr wchar_t MSG_DIR_NOT_WRITABLE[] = L"目录没有写权限";
inline constexpr wchar_t MSG_TEMP_DIR_NO_SPACE[] = L"临时目录磁盘空间不足";
inline constexpr wchar_t MSG_INSTALL_DIR_NO_SPACE[] = L"安装目录磁盘空间不足";
inline constexpr wchar_t MSG_SYSTEM_PERMISSION[] = L"系统权限限制";

// The client's own folder, always the last component of an install folder.
inline constexpr wchar_t kClientFolderName[] = L"TarvoSkorvel";
// The maker's folder the default install folder lies in.
inline constexpr wchar_t kMakerFolderName[] = L"tarvo";
// The file the write probe creates and deletes again.
inline constexpr wchar_t kWriteProbeName[] = L"94440509-9CA9-4E70-B406-D574DCFD31A3.tmp";
// Longest folder examined, in UTF-16 units (the Windows path limit).
inline constexpr std::size_t kMaxInstallDirLength = 260;

// The folder the client goes into: "/" turned into the separator, trailing
// separators dropped, and separator + "TarvoSkorvel" appended unless that
// is already the last component (case-sensitive). Nothing else changes;
// an empty text gives separator + "TarvoSkorvel".
std::wstring normalize_install_dir(const std::wstring& folder, wchar_t separator);

// The text without trailing separators.
std::wstring strip_trailing_separators(const std::wstring& text, wchar_t separator);

// ASCII white space (space, \t, \n, \v, \f, \r) trimmed off both ends,
// then trailing separators dropped.
std::wstring trim_install_dir(const std::wstring& folder, wchar_t separator);

// When the text ends with the suffix (a plain, case-sensitive test, not
// bound to a path component): the text without it and without the
// separators then trailing. Otherwise the text unchanged.
std::wstring strip_suffix(const std::wstring& text, const std::wstring& suffix, wchar_t separator);

// The folder a folder dialog can open on for the folder shown: the folder
// itself when it exists, else the nearest folder above it that does (the
// install folder is, as a rule, not created yet). Trailing separators are
// ignored; a root keeps its separator ("/", "C:\"). Empty when no folder
// of the path exists.
std::wstring nearest_existing_folder(const std::wstring& folder, wchar_t separator,
                                     const std::function<bool(const std::wstring&)>& dir_exists);

// Length of the text in UTF-16 units (code points past U+FFFF count 2).
std::size_t utf16_length(const std::wstring& text);

// The system-drive rule: a folder with a drive letter that lies on the
// drive of the user's application-data folder but not inside that folder
// (a plain prefix test, case-sensitive) is refused; the drive letters are
// compared without regard to case. Paths without a drive letter (POSIX
// paths, UNC paths) and an unknown (empty) application-data folder are
// never refused.
bool refused_by_system_drive_rule(const std::wstring& folder, const std::wstring& app_data);

// Whether the text names a folder as its bytes are: false when it holds
// U+FFFD, which the converters put where a name's bytes were no text, or
// a surrogate without its partner (no UTF-8 form at all). Such a text would
// take the install into another folder than the one it came from.
bool names_folder_exactly(const std::wstring& folder);

// What the validation asks of the machine, and the sizes it compares.
struct InstallDirQueries {
  std::function<bool(const std::wstring& folder)> dir_exists;
  std::function<bool(const std::wstring& folder)> can_write;
  // Bytes the user may still write on the folder's volume; 0 when unknown.
  std::function<std::int64_t(const std::wstring& folder)> free_space;
  std::wstring temp_dir;
  std::wstring app_data;  // empty when unknown
  bool vista_or_later = true;
  std::int32_t package_size = 0;  // space the package needs in temp_dir
  std::int32_t total_size = 0;    // space the installed client needs
};

// Runs the rules in their order and stops at the first refusal; a text
// that does not name its folder exactly is refused first. The
// folder examined is the trimmed text without "TarvoSkorvel" (and without
// "tarvo" when that folder does not exist), so the install folder itself
// need not exist. Returns null when the install may start, else one of the
// five messages above.
const wchar_t* check_install_dir(const std::wstring& folder, wchar_t separator,
                                 const InstallDirQueries& queries);
