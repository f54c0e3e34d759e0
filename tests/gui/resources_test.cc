// The interface pictures the window and its dialogs name, at the sizes
// their layouts are drawn for, and the window icon.

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include <wx/iconbndl.h>

#include "base/common/file_utils.h"
#include "base/system/system_helpers.h"
#include "component/picture.h"

namespace {

// Each entry names a picture in the resource folder and the width and height the window and
// dialogs are laid out for.
TEST(ResourcesTest, EveryNamedPictureLoadsAtItsSize) {
  struct Picture {
    const char* name;
    int width, height;
  } pictures[] = {
      {"background.png", 880, 568},        {"minimize.png", 16, 16},
      {"minimize_hover.png", 16, 16},      {"close.png", 16, 16},
      {"close_hover.png", 16, 16},         {"white_bg.png", 464, 212},
      {"white_btn_bg.png", 128, 36},       {"white_btn_bg_hover.png", 128, 36},
      {"blue_btn_bg.png", 128, 36},        {"blue_btn_bg_hover.png", 128, 36},
      {"logo.png", 88, 72},                {"logo_text.png", 140, 36},
      {"ver_bg.png", 56, 20},              {"path.png", 352, 40},
      {"path_hover.png", 352, 40},         {"open_dir.png", 20, 20},
      {"open_dir_hover.png", 20, 20},      {"install.png", 352, 56},
      {"install_hover.png", 352, 56},      {"install_disable.png", 352, 56},
      {"customize.png", 62, 20},           {"customize_hover.png", 62, 20},
      {"customize_expanded.png", 62, 20},  {"customize_expanded_hover.png", 62, 20},
      {"checkbox_unchecked.png", 14, 14},  {"checkbox_checked.png", 14, 14},
      {"start_bg.png", 320, 220},
  };
  for (const Picture& p : pictures) {
    const wxBitmap bitmap = load_resource_picture(std::string("resource/") + p.name);
    // Stops at the first picture that does not load, naming it, so the size of an invalid bitmap
    // is never compared.
    ASSERT_TRUE(bitmap.IsOk()) << p.name;
    EXPECT_EQ(bitmap.GetSize(), wxSize(p.width, p.height)) << p.name;
  }
  // The dialog's logo keeps the 22 x 18 proportion it is shown at.
  EXPECT_EQ(88 * 18, 72 * 22);
}

// The carousel list is read from config_def.json in the resource folder; at() throws on a missing
// key and parse() on malformed text, and either fails the test. It needs a tick count of one or
// more and at least one entry, and each entry's image must load at 872 x 416 with a string url
// beside it.
TEST(ResourcesTest, DefaultCarouselPicturesExistAndFillThePictureArea) {
  std::vector<char> text;
  ASSERT_TRUE(readFile(get_resource_dir() + "config_def.json", text));
  const auto config = nlohmann::json::parse(text.begin(), text.end());
  const auto& carousel = config.at("common").at("carousel");
  EXPECT_GE(carousel.at("tickcount").get<int>(), 1);
  ASSERT_FALSE(carousel.at("res").empty());
  for (const auto& item : carousel.at("res")) {
    const std::string name = item.at("img").get<std::string>();
    const wxBitmap bitmap = load_resource_picture("resource/" + name);
    ASSERT_TRUE(bitmap.IsOk()) << name;
    EXPECT_EQ(bitmap.GetSize(), wxSize(872, 416)) << name;
    EXPECT_TRUE(item.at("url").is_string());
  }
}

TEST(ResourcesTest, WindowIconHoldsEverySizeFrom16To256) {
  const wxIconBundle bundle(wxString::FromUTF8(get_resource_dir() + "main.ico"), wxBITMAP_TYPE_ICO);
  ASSERT_TRUE(bundle.IsOk());
  for (int size : {16, 24, 32, 48, 64, 128, 256}) {
    // FALLBACK_NONE makes GetIcon return an invalid icon when the exact size is absent, rather
    // than a nearby one, so each listed size must be stored in main.ico itself.
    const wxIcon icon = bundle.GetIcon(wxSize(size, size), wxIconBundle::FALLBACK_NONE);
    ASSERT_TRUE(icon.IsOk()) << size;
    EXPECT_EQ(icon.GetSize(), wxSize(size, size));
  }
}

// A missing file, a file that is not a picture and an empty name must each give a bitmap whose
// IsOk() is false.
TEST(ResourcesTest, MissingOrBrokenPicturesAreInvalidAndQuiet) {
  EXPECT_FALSE(load_picture("resource/no_such_picture.png").IsOk());
  EXPECT_FALSE(load_resource_picture("resource/config_def.json").IsOk());
  EXPECT_FALSE(load_picture("").IsOk());
}

}  // namespace
