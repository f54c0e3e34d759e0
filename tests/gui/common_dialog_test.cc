#include "component/common_dialog/common_dialog.h"

#include <gtest/gtest.h>
#include <support/temp_dir.h>
#include <wx/filefn.h>

#include "component/transparent_bitmap_button.h"
#include "component/transparent_check_box.h"
#include "gui_harness.h"

namespace tarvo::gui {
namespace {

const char* message_of(int kind) {
  switch (kind) {
    case DK_CONFIRM: return "确定要退出Tarvo网盘安装吗？";
    case DK_CONFIRM_WITH_OPTION: return "您的电脑已安装Tarvo网盘，是否覆盖？";
    default: return "您的电脑已安装版本更高的Tarvo网盘客户端，\n如需降级安装，请先卸载当前版本。";
  }
}

std::unique_ptr<CommonDialog> make_dialog(int kind) {
  return std::make_unique<CommonDialog>(nullptr, wxString::FromUTF8("Tarvo网盘"),
                                        wxString::FromUTF8(message_of(kind)), kind);
}

// The picture buttons of the dialog that are neither OK nor Cancel: the
// logo (22 x 18) and the close button (16 x 16).
TransparentBitmapButton* button_of_size(wxWindow* dialog, const wxSize& size) {
  for (wxWindow* child : dialog->GetChildren()) {
    auto* button = dynamic_cast<TransparentBitmapButton*>(child);
    if (button != nullptr && button->GetId() != wxID_OK && button->GetId() != wxID_CANCEL &&
        button->GetSize() == size) {
      return button;
    }
  }
  return nullptr;
}

std::function<void()> click_on(wxWindow* window) {
  return [window] {
    ASSERT_NE(window, nullptr);
    click_centre(window);
  };
}

TEST(CommonDialogTest, EachKindReturnsOkForOkAndCancelForCancelAndClose) {
  struct Case {
    int kind;
    const char* press;
    int expected;
  } cases[] = {
      {DK_CONFIRM, "ok", wxID_OK},
      {DK_CONFIRM, "cancel", wxID_CANCEL},
      {DK_CONFIRM, "close", wxID_CANCEL},
      {DK_CONFIRM_WITH_OPTION, "ok", wxID_OK},
      {DK_CONFIRM_WITH_OPTION, "cancel", wxID_CANCEL},
      {DK_CONFIRM_WITH_OPTION, "close", wxID_CANCEL},
      {DK_NOTICE, "ok", wxID_OK},
      {DK_NOTICE, "close", wxID_CANCEL},
  };
  for (const Case& c : cases) {
    auto dialog = make_dialog(c.kind);
    wxWindow* target = std::string(c.press) == "ok"       ? dialog->FindWindow(wxID_OK)
                       : std::string(c.press) == "cancel" ? dialog->FindWindow(wxID_CANCEL)
                                                          : button_of_size(dialog.get(), wxSize(16, 16));
    const int result = run_modal(*dialog, {click_on(target)});
    EXPECT_EQ(result, c.expected) << "kind " << c.kind << ", " << c.press;
  }
  EXPECT_EQ(wxID_OK, 5100);
  EXPECT_EQ(wxID_CANCEL, 5101);
}

TEST(CommonDialogTest, OverwriteOptionStartsCheckedAndReportsTheUsersChoice) {
  auto dialog = make_dialog(DK_CONFIRM_WITH_OPTION);
  ASSERT_NE(dialog->m_checkboxImgViewer, nullptr) << "64-bit machines carry the option";
  EXPECT_TRUE(dialog->m_checkboxImgViewer->m_checked);
  EXPECT_TRUE(dialog->IsImageViewerChecked());
  EXPECT_EQ(dialog->m_checkboxImgViewer->GetLabel(),
            wxString::FromUTF8("将[Pictavo]设为默认图片查看器"));
  const int result = run_modal(*dialog, {[&] {
                                           auto* box = dialog->m_checkboxImgViewer;
                                           click(box, wxPoint(6, box->GetClientSize().y / 2));
                                         },
                                         click_on(dialog->FindWindow(wxID_OK))});
  EXPECT_EQ(result, wxID_OK);
  EXPECT_FALSE(dialog->IsImageViewerChecked());

  for (int kind : {DK_CONFIRM, DK_NOTICE}) {
    auto other = make_dialog(kind);
    EXPECT_EQ(other->m_checkboxImgViewer, nullptr);
    EXPECT_FALSE(other->IsImageViewerChecked());
  }
}

TEST(CommonDialogTest, ClickOnTheLogoDoesNotEndTheDialog) {
  auto dialog = make_dialog(DK_CONFIRM);
  wxWindow* logo = button_of_size(dialog.get(), wxSize(22, 18));
  bool open_after_logo = false;
  const int result = run_modal(*dialog, {click_on(logo),
                                         [&] {
                                           pump_pending();  // where an end asked for would come
                                           open_after_logo = dialog->IsModal();
                                         },
                                         click_on(dialog->FindWindow(wxID_CANCEL))});
  EXPECT_TRUE(open_after_logo);
  EXPECT_EQ(result, wxID_CANCEL);
}

TEST(CommonDialogTest, LayoutOfTheThreeKinds) {
  struct Case {
    int kind;
    const char* ok_label;
    bool has_cancel;
    int ok_bottom;  // dialog height - row border - button border
  } cases[] = {
      {DK_CONFIRM, "确定", true, 212 - 24 - 8},
      {DK_CONFIRM_WITH_OPTION, "确定", true, 212 - 14 - 8},
      {DK_NOTICE, "知道了", false, 212 - 14},
  };
  for (const Case& c : cases) {
    auto dialog = make_dialog(c.kind);
    show_and_settle(dialog.get());
    EXPECT_EQ(dialog->GetSize(), wxSize(464, 212));
    // Rounded corners: the window's shape leaves the corner pixels of the
    // screen to whatever lies behind it (the X server's black root here).
    // Read back through the window they are undefined.
    auto rounded = [](const wxImage& image) {
      return !near(pixel(image, 1, 1), pixel(image, 14, 14), 30) &&
             !near(pixel(image, 462, 210), pixel(image, 449, 197), 30);
    };
    EXPECT_TRUE(rounded(screen_showing(dialog.get(), rounded)));
    EXPECT_TRUE(near(pixel(capture(dialog.get()), 30, 100), Rgb{255, 255, 255}, 2));
    auto* ok = dynamic_cast<TransparentBitmapButton*>(dialog->FindWindow(wxID_OK));
    ASSERT_NE(ok, nullptr);
    EXPECT_EQ(ok->GetLabel(), wxString::FromUTF8(c.ok_label));
    EXPECT_EQ(ok->GetSize(), wxSize(128, 36));
    EXPECT_EQ(ok->GetRect().GetBottom() + 1, c.ok_bottom) << "kind " << c.kind;
    auto* cancel = dynamic_cast<TransparentBitmapButton*>(dialog->FindWindow(wxID_CANCEL));
    EXPECT_EQ(cancel != nullptr, c.has_cancel);
    if (cancel != nullptr) {
      EXPECT_EQ(cancel->GetLabel(), wxString::FromUTF8("取消"));
      EXPECT_LT(ok->GetPosition().x, cancel->GetPosition().x) << "OK on the left";
      EXPECT_EQ(ok->GetPosition().x + 128 + 16, cancel->GetPosition().x);
      EXPECT_EQ(ok->GetPosition().x + (cancel->GetRect().GetRight() + 1), 464) << "centred pair";
      // The quit question leads with white OK and blue Cancel; the overwrite
      // question swaps them.
      const bool blue_ok = c.kind == DK_CONFIRM_WITH_OPTION;
      EXPECT_EQ(ok->m_textColour, blue_ok ? *wxWHITE : wxColour(0, 149, 255));
      EXPECT_EQ(cancel->m_textColour, blue_ok ? wxColour(0, 149, 255) : *wxWHITE);
    } else {
      EXPECT_EQ(ok->GetPosition().x, (464 - 128) / 2) << "the single button is centred";
    }
    dialog->Hide();
  }
}

// The process's current folder is some other folder for as long as it
// lives, as when the program is started from a shell or a file manager.
class ElsewhereAsCurrentFolder {
 public:
  ElsewhereAsCurrentFolder() : program_folder_(wxGetCwd()) {
    EXPECT_TRUE(wxSetWorkingDirectory(wxString::FromUTF8(elsewhere_.path())));
  }
  ~ElsewhereAsCurrentFolder() { wxSetWorkingDirectory(program_folder_); }

 private:
  wxString program_folder_;
  tarvo::test::TempDir elsewhere_;
};

bool blue(const Rgb& p) { return p.b > 200 && p.r < 150; }

// Some pixel of the rectangle satisfies the test.
template <typename Test>
bool any_pixel(const wxImage& image, const wxRect& rect, Test test) {
  for (int y = rect.GetTop(); y <= rect.GetBottom(); ++y) {
    for (int x = rect.GetLeft(); x <= rect.GetRight(); ++x) {
      if (test(pixel(image, x, y))) return true;
    }
  }
  return false;
}

TEST(CommonDialogTest, PicturesComeFromTheResourceFolderWhateverTheCurrentFolder) {
  ElsewhereAsCurrentFolder elsewhere;
  for (int kind : {DK_CONFIRM, DK_CONFIRM_WITH_OPTION, DK_NOTICE}) {
    SCOPED_TRACE(kind);
    auto dialog = make_dialog(kind);
    show_and_settle(dialog.get());
    const wxImage image = capture(dialog.get());
    // The white picture's top bar is tinted, the plain white surface is not.
    EXPECT_TRUE(near(pixel(image, 30, 6), Rgb{240, 248, 255}, 4));

    wxWindow* logo = button_of_size(dialog.get(), wxSize(22, 18));
    wxWindow* close = button_of_size(dialog.get(), wxSize(16, 16));
    ASSERT_TRUE(logo && close);
    EXPECT_TRUE(any_pixel(image, logo->GetRect(), blue)) << "the logo is drawn";
    EXPECT_TRUE(any_pixel(image, close->GetRect(), [](const Rgb& p) { return p.r + p.g + p.b < 3 * 200; }))
        << "the close cross is drawn";

    // Each button shows its face: the white style's blue rim or the blue
    // style's fill at its left edge.
    for (int id : {wxID_OK, wxID_CANCEL}) {
      auto* button = dynamic_cast<TransparentBitmapButton*>(dialog->FindWindow(id));
      if (button == nullptr) continue;
      const wxRect rect = button->GetRect();
      EXPECT_TRUE(any_pixel(image, wxRect(rect.x, rect.y + 16, 3, 4), blue)) << "face of " << id;
      // The label stands out from its face: some of its pixels are far
      // from the face's colour.
      const Rgb face = pixel(image, rect.x + 6, rect.y + rect.height / 2);
      wxRect label = button->m_labelRect;
      label.Offset(rect.GetPosition());
      EXPECT_TRUE(any_pixel(image, label, [&](const Rgb& p) { return !near(p, face, 80); }))
          << "label of " << id << " readable";
    }
    dialog->Hide();
  }
  // Still a working dialog.
  auto dialog = make_dialog(DK_CONFIRM);
  EXPECT_EQ(run_modal(*dialog, {click_on(dialog->FindWindow(wxID_OK))}), wxID_OK);
}

}  // namespace
}  // namespace tarvo::gui
