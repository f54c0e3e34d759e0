/*
 * Tests the rules for an install folder. normalize_install_dir ends a path with the client folder,
 * and trim_install_dir and strip_suffix cut text from its ends. utf16_length counts UTF-16 units,
 * while refused_by_system_drive_rule and names_folder_exactly judge the path. check_install_dir
 * combines them, asks the machine through InstallDirQueries, and returns null to accept or else
 * the message of the first refusal. Machine fakes those queries and records each folder probed for
 * writing.
 */
#include "setpanel/install_dir_rules.h"

#include <map>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "base/system/system_helpers.h"

namespace {

const std::wstring kMsgOk = L"(accepted)";

// Mapping null to kMsgOk lets acceptance and each refusal message be compared as text.
std::wstring verdict(const wchar_t* message) { return message == nullptr ? kMsgOk : message; }

struct NormalizeCase {
  std::wstring folder;
  wchar_t separator;
  std::wstring expected;
};

TEST(NormalizeInstallDir, LastComponentIsAlwaysTheClientFolder) {
  const NormalizeCase cases[] = {
      {L"D:\\Apps\\", L'\\', L"D:\\Apps\\TarvoSkorvel"},
      {L"D:\\Apps", L'\\', L"D:\\Apps\\TarvoSkorvel"},
      {L"D:\\Apps\\TarvoSkorvel", L'\\', L"D:\\Apps\\TarvoSkorvel"},
      {L"D:/x/TarvoSkorvel/", L'\\', L"D:\\x\\TarvoSkorvel"},
      {L"D:\\", L'\\', L"D:\\TarvoSkorvel"},
      {L"D:\\myTarvoSkorvel", L'\\', L"D:\\myTarvoSkorvel\\TarvoSkorvel"},
      {L"D:\\x\\tarvoskorvel", L'\\', L"D:\\x\\tarvoskorvel\\TarvoSkorvel"},
      {L"", L'\\', L"\\TarvoSkorvel"},
      {L"\\\\\\", L'\\', L"\\TarvoSkorvel"},
      {L"TarvoSkorvel", L'\\', L"TarvoSkorvel"},
      // No trimming, no case folding.
      {L" D:\\a ", L'\\', L" D:\\a \\TarvoSkorvel"},
      // POSIX forms: a backslash is an ordinary character of a name there.
      {L"/home/u/Apps/", L'/', L"/home/u/Apps/TarvoSkorvel"},
      {L"/opt/TarvoSkorvel//", L'/', L"/opt/TarvoSkorvel"},
      {L"/", L'/', L"/TarvoSkorvel"},
      {L"", L'/', L"/TarvoSkorvel"},
      {L"/srv/a\\TarvoSkorvel", L'/', L"/srv/a\\TarvoSkorvel/TarvoSkorvel"},
      {L"/home/用户/下载", L'/', L"/home/用户/下载/TarvoSkorvel"},
  };
  for (const NormalizeCase& c : cases) {
    EXPECT_EQ(normalize_install_dir(c.folder, c.separator), c.expected) << to_narrow(c.folder);
  }
}

TEST(TrimInstallDir, OnlyAsciiWhiteSpaceAndTrailingSeparators) {
  EXPECT_EQ(trim_install_dir(L" \t\n\v\f\rD:\\Data\\\\ \r\n", L'\\'), L"D:\\Data");
  // An ideographic space is part of the name.
  EXPECT_EQ(trim_install_dir(L"\u3000D:\\Data\u3000", L'\\'), L"\u3000D:\\Data\u3000");
  EXPECT_EQ(trim_install_dir(L"  /srv/x/ ", L'/'), L"/srv/x");
  EXPECT_EQ(trim_install_dir(L" \\ ", L'\\'), L"");
}

TEST(StripSuffix, PlainSuffixThenTrailingSeparators) {
  // The suffix is plain text, not a whole component, so D:\myTarvoSkorvel loses it too. Separators
  // left at the end are then dropped, which turns /TarvoSkorvel into empty text.
  EXPECT_EQ(strip_suffix(L"D:\\Data\\TarvoSkorvel", L"TarvoSkorvel", L'\\'), L"D:\\Data");
  EXPECT_EQ(strip_suffix(L"D:\\myTarvoSkorvel", L"TarvoSkorvel", L'\\'), L"D:\\my");
  EXPECT_EQ(strip_suffix(L"D:\\footarvo", L"tarvo", L'\\'), L"D:\\foo");
  EXPECT_EQ(strip_suffix(L"D:\\Tarvo", L"tarvo", L'\\'), L"D:\\Tarvo") << "case-sensitive";
  EXPECT_EQ(strip_suffix(L"D:\\TarvoSkorvel", L"TarvoSkorvel", L'\\'), L"D:");
  EXPECT_EQ(strip_suffix(L"/TarvoSkorvel", L"TarvoSkorvel", L'/'), L"");
}

TEST(Utf16Length, CodePointsPastTheBasicPlaneCountTwo) {
  // A character past U+FFFF counts two whatever the width of wchar_t, so a plus the emoji gives 3.
  EXPECT_EQ(utf16_length(L""), 0u);
  EXPECT_EQ(utf16_length(L"D:\\文件"), 5u);
  EXPECT_EQ(utf16_length(L"a\U0001F600"), 3u);
}

struct DriveCase {
  std::wstring folder;
  std::wstring app_data;
  bool refused;
};

TEST(SystemDriveRule, RefusesTheAppDataDriveOutsideAppData) {
  const std::wstring a = L"C:\\Users\\u\\AppData\\Roaming";
  // These cases show the rule. A path whose drive letter matches app_data's, in either case, is
  // refused unless it starts with app_data as case-sensitive text. So RoamingX passes and
  // c:\Users\... is refused. An empty app_data, or a path without a drive letter, is never
  // refused.
  const DriveCase cases[] = {
      {L"C:\\Users\\u\\AppData\\Roaming\\tarvo\\TarvoSkorvel", a, false},
      {L"C:\\Program Files\\TarvoSkorvel", a, true},
      {L"c:\\Users\\u\\AppData\\Roaming\\tarvo\\TarvoSkorvel", a, true},
      {L"D:\\TarvoSkorvel", a, false},
      {L"C:\\Users\\u\\AppData\\RoamingX\\TarvoSkorvel", a, false},
      {L"C:", a, true},
      {L"\\\\server\\share\\TarvoSkorvel", a, false},
      {L"C:\\Program Files\\TarvoSkorvel", L"", false},
      // POSIX paths carry no drive letter: never refused here.
      {L"/opt/TarvoSkorvel", L"/root/.local/share", false},
      {L"/root/.local/share/tarvo/TarvoSkorvel", L"/root/.local/share", false},
      {L"Cache\\TarvoSkorvel", a, false},
  };
  for (const DriveCase& c : cases) {
    EXPECT_EQ(refused_by_system_drive_rule(c.folder, c.app_data), c.refused) << to_narrow(c.folder);
  }
}

// A Windows machine's folders as the validation sees them. Folders missing
// from `free` cannot be queried (0 bytes).
struct Machine {
  std::set<std::wstring> folders;
  std::set<std::wstring> read_only;
  std::map<std::wstring, std::int64_t> free;
  // probed records every folder passed to can_write, in order, so a test can see which folder was
  // examined.
  std::vector<std::wstring> probed;

  InstallDirQueries queries() {
    InstallDirQueries q;
    q.dir_exists = [this](const std::wstring& f) { return folders.count(f) > 0; };
    q.can_write = [this](const std::wstring& f) {
      probed.push_back(f);
      return read_only.count(f) == 0;
    };
    q.free_space = [this](const std::wstring& f) {
      const auto found = free.find(f);
      return found == free.end() ? std::int64_t{0} : found->second;
    };
    q.temp_dir = L"C:\\Users\\u\\AppData\\Local\\Temp";
    q.app_data = L"C:\\Users\\u\\AppData\\Roaming";
    return q;
  }
};

class CheckInstallDir : public testing::Test {
 protected:
  void SetUp() override {
    // Drive roots are stored without a trailing separator, as D:, which is the form examined for
    // D:\TarvoSkorvel.
    for (const wchar_t* f : {L"C:", L"C:\\Users\\u\\AppData\\Roaming", L"C:\\Program Files",
                             L"C:\\Users\\u\\AppData\\Local\\Temp", L"D:", L"D:\\Data",
                             L"D:\\foo", L"D:\\Locked"}) {
      machine_.folders.insert(f);
    }
    machine_.read_only.insert(L"D:\\Locked");
    // Temp has 1000 bytes free and four folders have 5000. C:\Program Files has no entry and so
    // reports 0.
    machine_.free[L"C:\\Users\\u\\AppData\\Local\\Temp"] = 1000;
    for (const wchar_t* f : {L"D:", L"D:\\Data", L"D:\\foo", L"C:\\Users\\u\\AppData\\Roaming"}) {
      machine_.free[f] = 5000;
    }
  }

  std::wstring Check(const std::wstring& folder, std::int32_t package = 0, std::int32_t total = 0,
                     bool vista = true) {
    InstallDirQueries q = machine_.queries();
    q.package_size = package;
    q.total_size = total;
    q.vista_or_later = vista;
    return verdict(check_install_dir(folder, L'\\', q));
  }

  // Only the last can_write call counts, and empty text means no probe ran.
  std::wstring Examined() const { return machine_.probed.empty() ? L"" : machine_.probed.back(); }

  Machine machine_;
};

TEST_F(CheckInstallDir, ExaminesTheFolderAboveTheClientAndMakerFolders) {
  struct Case {
    std::wstring folder;
    std::wstring verdict;
    std::wstring examined;  // empty: no probe ran
  };
  // The examined folder is what remains after removing TarvoSkorvel and then a tarvo suffix as
  // plain text, so D:\footarvo\TarvoSkorvel examines D:\foo. A folder that does not exist is
  // refused before any probe.
  const Case cases[] = {
      {L"D:\\Data\\TarvoSkorvel", kMsgOk, L"D:\\Data"},
      {L"D:\\Data\\tarvo\\TarvoSkorvel", kMsgOk, L"D:\\Data"},
      {L"D:\\Missing\\tarvo\\TarvoSkorvel", MSG_INVALID_INSTALL_DIR, L""},
      {L"D:\\Missing\\TarvoSkorvel", MSG_INVALID_INSTALL_DIR, L""},
      {L"D:\\TarvoSkorvel", kMsgOk, L"D:"},
      {L"D:\\footarvo\\TarvoSkorvel", kMsgOk, L"D:\\foo"},
      {L"  D:\\Data\\TarvoSkorvel\\\\ \t", kMsgOk, L"D:\\Data"},
      {L"D:\\Data\\TarvoSkorvel\u3000", MSG_INVALID_INSTALL_DIR, L""},
      {L"D:\\Locked\\TarvoSkorvel", MSG_DIR_NOT_WRITABLE, L"D:\\Locked"},
      {L"", MSG_INVALID_INSTALL_DIR, L""},
  };
  for (const Case& c : cases) {
    machine_.probed.clear();
    EXPECT_EQ(Check(c.folder), c.verdict) << to_narrow(c.folder);
    EXPECT_EQ(Examined(), c.examined) << to_narrow(c.folder);
  }
}

// A text that stands for a name which was no text (U+FFFD in place of its
// bytes, or half a surrogate pair) is refused before the machine is asked,
// even where a folder of that very text exists.
TEST_F(CheckInstallDir, TextThatDoesNotNameItsFolderExactlyIsInvalid) {
  const std::wstring replaced = L"D:\\Data\\a\uFFFDb";
  std::wstring lone = L"D:\\Data\\a";
  lone += static_cast<wchar_t>(0xDC80);
  for (const std::wstring& f : {replaced, lone}) {
    // Adding the folder and its free space means only the text check can refuse it.
    machine_.folders.insert(f);
    machine_.free[f] = 5000;
    machine_.probed.clear();
    EXPECT_EQ(Check(f + L"\\TarvoSkorvel"), MSG_INVALID_INSTALL_DIR);
    EXPECT_EQ(Examined(), L"") << "no probe";
  }
  // Whole characters of any plane pass, whether a CJK name or a complete surrogate pair.
  EXPECT_TRUE(names_folder_exactly(L"D:\\数据\\TarvoSkorvel"));
  EXPECT_TRUE(names_folder_exactly(L"D:\\\U0001F600"));
  EXPECT_FALSE(names_folder_exactly(replaced));
  EXPECT_FALSE(names_folder_exactly(lone));
}

TEST_F(CheckInstallDir, LongerThan260Utf16UnitsIsInvalidWhetherOrNotItExists) {
  const std::wstring exactly = L"D:\\" + std::wstring(257, L'a');
  const std::wstring longer = exactly + L"b";
  const std::wstring astral = L"D:\\" + std::wstring(256, L'a') + L"\U0001F600";
  for (const std::wstring& f : {exactly, longer, astral}) machine_.folders.insert(f);
  EXPECT_EQ(Check(exactly), kMsgOk);
  // The blanks and the two trailing separators are trimmed first, leaving the same 260 units.
  EXPECT_EQ(Check(L" " + exactly + L"\\\\ "), kMsgOk) << "trimmed before counting";
  EXPECT_EQ(Check(longer), MSG_INVALID_INSTALL_DIR);
  EXPECT_EQ(Check(astral), MSG_INVALID_INSTALL_DIR) << "a surrogate pair counts two";
  // Counted before the client folder is removed.
  EXPECT_EQ(Check(L"D:\\" + std::wstring(245, L'a') + L"\\TarvoSkorvel"), MSG_INVALID_INSTALL_DIR);
}

TEST_F(CheckInstallDir, FreeSpaceComparedWithTheConfiguredSizes) {
  struct Case {
    std::int32_t package;
    std::int32_t total;
    std::wstring verdict;
  };
  // package is compared with temp's 1000 free bytes and total with D:\Data's 5000. An equal size
  // passes, one more is refused and negatives pass. Temp is checked first when both fail.
  const Case cases[] = {
      {0, 0, kMsgOk},
      {1000, 5000, kMsgOk},
      {1001, 0, MSG_TEMP_DIR_NO_SPACE},
      {-5, 0, kMsgOk},
      {0, 5001, MSG_INSTALL_DIR_NO_SPACE},
      {0, -1, kMsgOk},
      {1001, 5001, MSG_TEMP_DIR_NO_SPACE},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Check(L"D:\\Data\\TarvoSkorvel", c.package, c.total), c.verdict)
        << c.package << " " << c.total;
  }
  // An unqueryable temporary folder counts as full.
  machine_.free.erase(L"C:\\Users\\u\\AppData\\Local\\Temp");
  EXPECT_EQ(Check(L"D:\\Data\\TarvoSkorvel", 0, 0), kMsgOk);
  EXPECT_EQ(Check(L"D:\\Data\\TarvoSkorvel", -1, 0), kMsgOk);
  // With 0 bytes free, sizes 0 and -1 still pass, so a refusal needs a size above the free space.
  EXPECT_EQ(Check(L"D:\\Data\\TarvoSkorvel", 1, 0), MSG_TEMP_DIR_NO_SPACE);
}

TEST_F(CheckInstallDir, FirstRefusalWins) {
  // Not writable beats no space; no space beats the drive rule.
  EXPECT_EQ(Check(L"D:\\Locked\\TarvoSkorvel", 5000, 9000), MSG_DIR_NOT_WRITABLE);
  // C:\Program Files reports 0 free bytes, so a total of 1 fails for space before the drive rule
  // is reached. With a total of 0, the drive rule refuses it.
  EXPECT_EQ(Check(L"C:\\Program Files\\TarvoSkorvel", 0, 1), MSG_INSTALL_DIR_NO_SPACE);
  EXPECT_EQ(Check(L"C:\\Program Files\\TarvoSkorvel", 0, 0), MSG_SYSTEM_PERMISSION);
}

TEST_F(CheckInstallDir, SystemDriveRuleOnlyFromVistaOn) {
  // Both parents are made to exist, so only the drive rule decides these cases.
  machine_.folders.insert(L"c:\\Users\\u\\AppData\\Roaming");
  machine_.folders.insert(L"C:\\Users\\u\\AppData\\RoamingX");
  const std::pair<std::wstring, std::wstring> cases[] = {
      {L"C:\\Users\\u\\AppData\\Roaming\\tarvo\\TarvoSkorvel", kMsgOk},
      {L"C:\\Program Files\\TarvoSkorvel", MSG_SYSTEM_PERMISSION},
      {L"c:\\Users\\u\\AppData\\Roaming\\tarvo\\TarvoSkorvel", MSG_SYSTEM_PERMISSION},
      {L"D:\\TarvoSkorvel", kMsgOk},
      {L"C:\\Users\\u\\AppData\\RoamingX\\TarvoSkorvel", kMsgOk},
  };
  for (const auto& [folder, expected] : cases) {
    EXPECT_EQ(Check(folder), expected) << to_narrow(folder);
    // With vista_or_later false, each of these folders is accepted.
    EXPECT_EQ(Check(folder, 0, 0, false), kMsgOk) << to_narrow(folder);
  }
}

}  // namespace
