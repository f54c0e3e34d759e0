// The default-viewer option shows where the viewer can be installed, on
// 64-bit Windows, also to the 32-bit program (which Windows runs through
// WoW64, and whose own system information says x86): left of the set-up
// page's customise toggle, and in the overwrite question, checked.
#include <gtest/gtest.h>
#include <wx/frame.h>

#include "base/common/os_info.h"
#include "base/config/global_config.h"
#include "base/system/system_helpers.h"
#include "bitness_support.h"
#include "component/common_dialog/common_dialog.h"
#include "component/picture.h"
#include "component/transparent_bitmap_button.h"
#include "component/transparent_check_box.h"
#include "setpanel/set_panel.h"

namespace {

using tarvo::win32_test::kOwnBits;
using tarvo::win32_test::windows_is_64_bit;

// The test's Wine prefix is a 64-bit Windows (tools/wine-run.sh makes it so).
void expect_64_bit_windows() {
  ASSERT_TRUE(windows_is_64_bit()) << "a 32-bit Windows: these tests need a 64-bit one";
  EXPECT_TRUE(is64BitWindows()) << "a " << kOwnBits << "-bit program on 64-bit Windows";
}

TEST(Win32DefaultViewer, TheSetUpPageShowsTheBoxCheckedLeftOfTheToggle) {
  expect_64_bit_windows();
  ASSERT_TRUE(GlobalConfig::GetInstance()->Init(get_resource_dir() + "config_def.json", {}));
  auto* frame = new wxFrame(nullptr, wxID_ANY, "setup", wxPoint(40, 40), wxSize(880, 532), wxBORDER_NONE);
  auto* page = new SetPanel(frame, load_resource_picture("resource/background.png"), wxPoint(0, 0),
                            wxSize(880, 532));
  frame->Show();
  page->Layout();
  EXPECT_TRUE(page->ViewerCheckBox()->IsShown());
  EXPECT_TRUE(page->IsDefaultViewerChecked());
  const wxRect box = page->ViewerCheckBox()->GetRect();
  const wxRect toggle = page->CustomizeButton()->GetRect();
  EXPECT_LT(box.GetRight(), toggle.GetLeft()) << "left of the toggle";
  EXPECT_NEAR(box.GetTop() + box.GetHeight() / 2, toggle.GetTop() + toggle.GetHeight() / 2, 2) << "on its row";
  EXPECT_TRUE(page->GetClientRect().Contains(box)) << "on the page";
  frame->Destroy();
}

TEST(Win32DefaultViewer, TheOverwriteQuestionCarriesTheBoxChecked) {
  expect_64_bit_windows();
  CommonDialog dialog(nullptr, wxString::FromUTF8("Tarvo网盘"),
                      wxString::FromUTF8("您的电脑已安装Tarvo网盘，是否覆盖？"), DK_CONFIRM_WITH_OPTION);
  ASSERT_NE(dialog.m_checkboxImgViewer, nullptr);
  dialog.Show();
  EXPECT_TRUE(dialog.m_checkboxImgViewer->IsShown());
  EXPECT_TRUE(dialog.IsImageViewerChecked());
  EXPECT_EQ(dialog.m_checkboxImgViewer->GetLabel(), wxString::FromUTF8("将[Pictavo]设为默认图片查看器"));
  EXPECT_TRUE(dialog.GetClientRect().Contains(dialog.m_checkboxImgViewer->GetRect())) << "inside the dialog";
  dialog.Hide();
}

}  // namespace
