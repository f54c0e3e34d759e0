/*
 * Implements the install-folder rules as pure text functions: the shown folder is normalised,
 * trimmed and stripped of suffixes, walked up to an existing folder, and run through the ordered
 * checks of check_install_dir. The machine is reached only through the callbacks in
 * InstallDirQueries, so every path form can be tried with either separator. check_install_dir
 * calls names_folder_exactly, trim_install_dir, utf16_length, strip_suffix and
 * refused_by_system_drive_rule in that order and returns the first refusal.
 */
#include "setpanel/install_dir_rules.h"

#include <algorithm>

namespace {

bool ends_with(const std::wstring& text, const std::wstring& suffix) {
  return text.size() >= suffix.size() &&
         text.compare(text.size() - suffix.size(), suffix.size(), suffix) == 0;
}

// Only the ASCII set: a folder name may end in any other character.
bool is_ascii_space(wchar_t c) {
  return c == L' ' || c == L'\t' || c == L'\n' || c == L'\v' || c == L'\f' || c == L'\r';
}

bool is_ascii_letter(wchar_t c) { return (c >= L'a' && c <= L'z') || (c >= L'A' && c <= L'Z'); }

wchar_t ascii_lower(wchar_t c) { return (c >= L'A' && c <= L'Z') ? c + (L'a' - L'A') : c; }

}  // namespace

std::wstring strip_trailing_separators(const std::wstring& text, wchar_t separator) {
  // An empty text or one made only of separators gives npos and so an empty result; "\\\\" with
  // '\\' gives "", not a root.
  const std::size_t last = text.find_last_not_of(separator);
  return last == std::wstring::npos ? std::wstring() : text.substr(0, last + 1);
}

std::wstring normalize_install_dir(const std::wstring& folder, wchar_t separator) {
  std::wstring text = folder;
  std::replace(text.begin(), text.end(), L'/', separator);
  text = strip_trailing_separators(text, separator);
  // Example with '\\': "D:\Apps/" has become "D:\Apps", whose last component is "Apps", so the
  // result is "D:\Apps\TarvoSkorvel"; "D:\TarvoSkorvel\" comes back as "D:\TarvoSkorvel".
  const std::size_t cut = text.rfind(separator);
  const std::wstring last = cut == std::wstring::npos ? text : text.substr(cut + 1);
  if (last == kClientFolderName) return text;
  return text + separator + kClientFolderName;
}

std::wstring trim_install_dir(const std::wstring& folder, wchar_t separator) {
  std::size_t end = folder.size();
  while (end > 0 && is_ascii_space(folder[end - 1])) --end;
  std::size_t begin = 0;
  while (begin < end && is_ascii_space(folder[begin])) ++begin;
  return strip_trailing_separators(folder.substr(begin, end - begin), separator);
}

std::wstring strip_suffix(const std::wstring& text, const std::wstring& suffix, wchar_t separator) {
  if (!ends_with(text, suffix)) return text;
  return strip_trailing_separators(text.substr(0, text.size() - suffix.size()), separator);
}

namespace {

// The folder above, or empty at a root; a root keeps its separator.
std::wstring parent_folder(const std::wstring& folder, wchar_t separator) {
  const std::size_t cut = folder.rfind(separator);
  // A separator at the very end means a root that kept its separator ("/" or "C:\"), so the walk
  // stops there.
  if (cut == std::wstring::npos || cut + 1 == folder.size()) return {};
  std::wstring parent = strip_trailing_separators(folder.substr(0, cut), separator);
  // Example: "C:\Apps" cuts to "C:", which gets its separator back as "C:\"; "/usr" cuts to "",
  // which becomes "/".
  const bool drive = parent.size() == 2 && is_ascii_letter(parent[0]) && parent[1] == L':';
  if (parent.empty() || drive) parent += separator;
  return parent;
}

}  // namespace

std::wstring nearest_existing_folder(const std::wstring& folder, wchar_t separator,
                                     const std::function<bool(const std::wstring&)>& dir_exists) {
  std::wstring current = strip_trailing_separators(folder, separator);
  // A text of separators only strips to empty but names the root, so it becomes a single
  // separator.
  if (current.empty() && !folder.empty()) current = std::wstring(1, separator);
  // A bare "C:" as given stays as it is; only "C:\" or longer, stripped down to "C:", gets its
  // separator back.
  if (current.size() == 2 && is_ascii_letter(current[0]) && current[1] == L':' &&
      folder.size() > 2) {
    current += separator;
  }
  // Each parent is shorter than its child and a root's parent is empty, so the walk always ends.
  for (; !current.empty(); current = parent_folder(current, separator)) {
    if (dir_exists(current)) return current;
  }
  return {};
}

std::size_t utf16_length(const std::wstring& text) {
  std::size_t units = 0;
  // Above U+FFFF takes two units; never so where wchar_t is UTF-16 already.
  for (wchar_t c : text) units += (static_cast<std::uint32_t>(c) >> 16) != 0 ? 2 : 1;
  return units;
}

bool refused_by_system_drive_rule(const std::wstring& folder, const std::wstring& app_data) {
  // Inside the application-data folder nothing is refused, whatever the drive.
  if (app_data.empty() || folder.compare(0, app_data.size(), app_data) == 0) return false;
  const bool drive_letter = folder.size() >= 2 && is_ascii_letter(folder[0]) && folder[1] == L':';
  return drive_letter && ascii_lower(folder[0]) == ascii_lower(app_data[0]);
}

bool names_folder_exactly(const std::wstring& folder) {
  for (std::size_t i = 0; i < folder.size(); ++i) {
    const auto unit = static_cast<std::uint32_t>(folder[i]);
    if (unit == 0xFFFD) return false;
    if (unit < 0xD800 || unit > 0xDFFF) continue;
    // A pair is one character only where wide text is UTF-16.
    const bool utf16 = sizeof(wchar_t) == 2;
    // On a 32-bit wchar_t every surrogate unit fails this test and the text is refused.
    if (utf16 && unit <= 0xDBFF && i + 1 < folder.size()) {
      const auto next = static_cast<std::uint32_t>(folder[i + 1]);
      if (next >= 0xDC00 && next <= 0xDFFF) {
        ++i;
        continue;
      }
    }
    return false;
  }
  return true;
}

const wchar_t* check_install_dir(const std::wstring& folder, wchar_t separator,
                                 const InstallDirQueries& queries) {
  if (!names_folder_exactly(folder)) return MSG_INVALID_INSTALL_DIR;
  std::wstring examined = trim_install_dir(folder, separator);
  if (utf16_length(examined) > kMaxInstallDirLength) return MSG_INVALID_INSTALL_DIR;
  // Example: "D:\tarvo\TarvoSkorvel" is examined as "D:\tarvo"; when that does not exist,
  // stripping "tarvo" and its separator leaves "D:".
  examined = strip_suffix(examined, kClientFolderName, separator);
  if (!queries.dir_exists(examined)) {
    examined = strip_suffix(examined, kMakerFolderName, separator);
    if (!queries.dir_exists(examined)) return MSG_INVALID_INSTALL_DIR;
  }
  if (!queries.can_write(examined)) return MSG_DIR_NOT_WRITABLE;
  // Signed comparisons: a negative size never refuses.
  if (queries.free_space(queries.temp_dir) < static_cast<std::int64_t>(queries.package_size)) {
    return MSG_TEMP_DIR_NO_SPACE;
  }
  if (queries.free_space(examined) < static_cast<std::int64_t>(queries.total_size)) {
    return MSG_INSTALL_DIR_NO_SPACE;
  }
  // The drive rule looks at the folder as given, with its client folder.
  if (queries.vista_or_later && refused_by_system_drive_rule(folder, queries.app_data)) {
    return MSG_SYSTEM_PERMISSION;
  }
  return nullptr;
}
