/*
 * Checks nearest_existing_folder against a fixed set of existing paths. It climbs from the given
 * folder towards its root, one separator-delimited part at a time, and returns the first candidate
 * the callback accepts, or an empty string when none is accepted. Repeated and trailing separators
 * are expected to be ignored, a root keeps its separator, and relative paths stop at their first
 * part.
 */
#include <set>
#include <string>

#include <gtest/gtest.h>

#include "setpanel/install_dir_rules.h"

namespace {

struct Case {
  std::wstring folder;
  wchar_t separator;
  std::wstring expected;
};

TEST(NearestExistingFolder, ClimbsToTheFirstFolderThatExists) {
  const std::set<std::wstring> existing = {
      L"/", L"/home", L"/home/u", L"C:\\", L"C:\\Users", L"D:\\", L"relative"};
  const Case cases[] = {
      {L"/home/u/.local/share/tarvo/TarvoSkorvel", L'/', L"/home/u"},
      {L"/home/u", L'/', L"/home/u"},
      {L"/home/u///", L'/', L"/home/u"},
      {L"/home//missing", L'/', L"/home"},
      {L"/opt/tarvo/TarvoSkorvel", L'/', L"/"},
      {L"/", L'/', L"/"},
      {L"///", L'/', L"/"},
      {L"C:\\Users\\u\\AppData\\Roaming\\tarvo\\TarvoSkorvel", L'\\', L"C:\\Users"},
      {L"C:\\Program Files\\TarvoSkorvel", L'\\', L"C:\\"},
      {L"C:\\", L'\\', L"C:\\"},
      {L"D:\\TarvoSkorvel\\", L'\\', L"D:\\"},
      {L"E:\\Apps\\TarvoSkorvel", L'\\', L""},
      {L"relative/TarvoSkorvel", L'/', L"relative"},
      {L"elsewhere/TarvoSkorvel", L'/', L""},
      {L"", L'/', L""},
  };
  for (const Case& c : cases) {
    std::set<std::wstring> asked;
    const std::wstring found = nearest_existing_folder(c.folder, c.separator, [&](const std::wstring& dir) {
      // Each candidate may be asked about only once.
      EXPECT_TRUE(asked.insert(dir).second) << "asked twice";
      return existing.count(dir) == 1;
    });
    EXPECT_EQ(found, c.expected) << std::string(c.folder.begin(), c.folder.end());
  }
}

}  // namespace
