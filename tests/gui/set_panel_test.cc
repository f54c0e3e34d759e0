/*
 * Drives the set-up page on a real borderless 880 x 532 frame and checks its folder checks,
 * install button, customise toggle, viewer option, version badge and folder dialog, through its
 * accessors and through captured pixels. The fixture points XDG_DATA_HOME at a fresh temporary
 * folder and loads a config_def.json with a version before any page is built, because the default
 * folder and the version badge come from them. MakePage must run before Settle, which shows the
 * frame and parks the pointer near its lower-right corner. Install events reaching the frame are
 * recorded in install_ids_, and a RecordingHost frame records the resize and close-button requests
 * the page makes of its PageHost. TearDown destroys the frame unless a test already did and
 * cleared frame_.
 */
#include "setpanel/set_panel.h"

#include <cstring>
#include <utility>
#include <vector>

#include <gtest/gtest.h>
#include <wx/filename.h>
#include <wx/frame.h>

#include "base/common/os_info.h"
#include "base/config/global_config.h"
#include "component/picture.h"
#include "component/transparent_bitmap_button.h"
#include "component/transparent_check_box.h"
#include "component/transparent_text.h"
#include "gui_harness.h"
#include "mainframe/custom_event.h"
#include "mainframe/page_host.h"
#include "support/scoped_env.h"
#include "support/temp_dir.h"

namespace tarvo::gui {
namespace {

// Fails on an invalid bitmap or a size mismatch, which also keeps the memcmp length inside both
// buffers. Only the RGB data is compared, 3 bytes a pixel, so alpha is ignored: the 352 x 56
// install picture compares 3 * 352 * 56 = 59136 bytes.
bool same_picture(const wxBitmap& shown, const char* resource) {
  const wxBitmap expected = load_resource_picture(resource);
  if (!shown.IsOk() || !expected.IsOk() || shown.GetSize() != expected.GetSize()) return false;
  const wxImage a = shown.ConvertToImage(), b = expected.ConvertToImage();
  return std::memcmp(a.GetData(), b.GetData(), 3u * a.GetWidth() * a.GetHeight()) == 0;
}

wxString wide(const std::string& utf8) { return wxString::FromUTF8(utf8); }

// A plain frame that takes the page's requests to its host and records them.
class RecordingHost : public wxFrame, public PageHost {
 public:
  // Same position, size and borderless style as the plain frame MakePage builds otherwise, so
  // hosted and unhosted pages are laid out alike.
  RecordingHost() : wxFrame(nullptr, wxID_ANY, "setup", wxPoint(40, 40), wxSize(880, 532), wxBORDER_NONE) {}
  // Appends each request in order, so a test sees both how many came and which: opening and then
  // closing the row gives {true, false}.
  void Resize(bool expanded) override { resizes.push_back(expanded); }
  // Records each (show, force) pair; the toggle test expects this list to stay empty.
  void ShowCloseButton(bool show, bool force) override { close_buttons.push_back({show, force}); }
  std::vector<bool> resizes;
  std::vector<std::pair<bool, bool>> close_buttons;
};

// The page on a plain borderless frame of the installer's size (a host
// when asked for), which counts the install events it receives. The default install folder lies
// in a fresh temporary data folder.
class SetPanelTest : public testing::Test {
 protected:
  // Runs before every test: with the data folder redirected, the default install folder becomes
  // data_/tarvo/TarvoSkorvel, and the GlobalConfig singleton gets version 7.60.0, so no test
  // depends on the user's real folders or on an earlier test's configuration.
  void SetUp() override {
    env_.set("XDG_DATA_HOME", data_.path());
    WriteConfig("7.60.0");
  }

  // frame_ is null when no page was made, or when a test destroyed the frame itself and cleared
  // the pointer, so no window is destroyed twice.
  void TearDown() override {
    if (frame_ != nullptr) destroy_window(frame_);
  }

  // The config holds only default_version and an empty service_agreement. A failed ASSERT returns
  // from this helper only, so the calling test goes on.
  void WriteConfig(const std::string& version) {
    test::write_file(config_.file("config_def.json"),
                     R"({"common": {"default_version": ")" + version +
                         R"(", "service_agreement": ""}})");
    ASSERT_TRUE(GlobalConfig::GetInstance()->Init(config_.file("config_def.json"), {}));
  }

  // With hosted set, the frame is a RecordingHost and host_ points at it; otherwise host_ stays
  // null. The install handler is bound on the frame and records the sending window's id.
  void MakePage(bool hosted = false) {
    if (hosted) {
      host_ = new RecordingHost();
      frame_ = host_;
    } else {
      frame_ = new wxFrame(nullptr, wxID_ANY, "setup", wxPoint(40, 40), wxSize(880, 532),
                           wxBORDER_NONE);
    }
    frame_->Bind(EVT_INSTALL, [this](CustomEvent& event) { install_ids_.push_back(event.GetId()); });
    page_ = new SetPanel(frame_, load_resource_picture("resource/background.png"), wxPoint(0, 0),
                         wxSize(880, 532));
  }

  // Must follow MakePage. Shows the frame, lets it settle, then puts the pointer at (870, 520)
  // before any picture or state is read.
  void Settle() {
    show_and_settle(frame_);
    mouse_move(frame_, wxPoint(870, 520));
  }

  // The pixels of a control of the page, read through the page.
  wxImage Shown(wxWindow* control) {
    // Turns the control's screen position into page client coordinates and cuts that rectangle
    // from a capture of the whole page, so a transparent control's pixels include what the page
    // paints behind it.
    const wxRect rect(page_->ScreenToClient(control->GetScreenPosition()), control->GetSize());
    return capture(page_).GetSubImage(rect);
  }

  test::TempDir data_;
  test::TempDir config_;
  test::ScopedEnv env_;
  wxFrame* frame_ = nullptr;
  RecordingHost* host_ = nullptr;  // the frame, when it is a host
  SetPanel* page_ = nullptr;
  // Ids of the EVT_INSTALL events in the order the frame received them.
  std::vector<int> install_ids_;
};

TEST_F(SetPanelTest, DefaultFolderAcceptedAndInstallClickSendsOneEvent) {
  MakePage();
  Settle();
  // XDG_DATA_HOME is data_, so the default folder is data_ plus /tarvo/TarvoSkorvel.
  EXPECT_EQ(page_->GetInstallDir(), data_.path() + "/tarvo/TarvoSkorvel");
  EXPECT_EQ(page_->TipText()->m_label, "");
  EXPECT_TRUE(page_->InstallButton()->IsEnabled());
  EXPECT_TRUE(same_picture(page_->InstallButton()->m_normalBitmap, "resource/install.png"));

  // The browse button sits on the field's own surface, with no patch.
  wxWindow* browse = page_->PathField()->GetChildren().front();
  const wxImage field = Shown(page_->PathField());
  const wxPoint corner = browse->GetPosition() + wxPoint(1, 1);
  // One pixel inside the browse button's corner must be within 3 of the field's surface colour
  // (248, 250, 252).
  EXPECT_TRUE(near(pixel(field, corner.x, corner.y), Rgb{248, 250, 252}, 3));
  // The button's right edge sits 8 pixels in from the right edge of the 352-wide field.
  EXPECT_EQ(browse->GetPosition().x + browse->GetSize().x, 352 - 8);

  click_centre(page_->InstallButton());
  ASSERT_EQ(install_ids_.size(), 1u);
  // The event carries the page's own window id.
  EXPECT_EQ(install_ids_[0], page_->GetId());
}

// A new account (or a container) has a home but no ~/.local/share yet.
TEST_F(SetPanelTest, DefaultFolderAcceptedOnAFreshAccount) {
  ASSERT_TRUE(wxFileName::Mkdir(wide(data_.file("home"))));
  // With XDG_DATA_HOME unset the default comes from HOME as home/.local/share, which does not
  // exist yet and must still be accepted.
  env_.set("XDG_DATA_HOME", std::nullopt);
  env_.set("HOME", data_.file("home"));
  MakePage();
  Settle();
  EXPECT_EQ(page_->GetInstallDir(), data_.file("home/.local/share/tarvo/TarvoSkorvel"));
  EXPECT_EQ(page_->TipText()->m_label, "");
  EXPECT_TRUE(page_->InstallButton()->IsEnabled());
}

TEST_F(SetPanelTest, UnsuitableFolderShowsRedReasonAndDisablesInstall) {
  test::write_file(data_.file("plain"), "a file where a folder should be");
  MakePage();
  Settle();
  // Taken while the default folder is accepted, to compare with the disabled look later.
  const wxImage enabled_look = Shown(page_->InstallButton());
  struct Case {
    std::string folder;
    const char* message;
  };
  const Case cases[] = {
      {data_.path() + "/missing/deeper", "安装目录无效"},
      {data_.file("plain"), "安装目录无效"},
      // Not even root may create files here.
      {"/proc/tarvo", "目录没有写权限"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.folder);
    page_->SetInstallDir(wide(c.folder));
    // The tip is waited for by pumping events rather than read at once; on failure the label
    // actually shown is printed.
    EXPECT_TRUE(pump_until([&] { return page_->TipText()->m_label == wide(c.message); }))
        << page_->TipText()->m_label.utf8_string();
    EXPECT_FALSE(page_->InstallButton()->IsEnabled());
    EXPECT_TRUE(same_picture(page_->InstallButton()->m_normalBitmap, "resource/install_disable.png"));
  }

  const wxImage message = Shown(page_->TipText());
  // Counts pixels with red above 200 and green and blue below 170 in the tip's area; after the
  // loop the tip holds the last case's reason, the /proc refusal.
  int red = 0;
  for (int y = 0; y < message.GetHeight(); ++y) {
    for (int x = 0; x < message.GetWidth(); ++x) {
      const Rgb p = pixel(message, x, y);
      if (p.r > 200 && p.g < 170 && p.b < 170) ++red;
    }
  }
  EXPECT_GT(red, 20) << "the reason is drawn in red";
  const wxImage disabled_look = Shown(page_->InstallButton());
  // The pixel at (20, 28) of the install button must not be within 10 of the same pixel in the
  // enabled capture.
  EXPECT_FALSE(near(pixel(disabled_look, 20, 28), pixel(enabled_look, 20, 28), 10))
      << "the disabled picture shows";

  click_centre(page_->InstallButton());
  EXPECT_TRUE(install_ids_.empty()) << "a disabled button takes no clicks";
  // Moves the pointer off the button again before the folder is changed.
  mouse_move(frame_, wxPoint(870, 520));

  // An existing parent folder is accepted with /TarvoSkorvel appended, clearing the tip and
  // enabling the button again.
  page_->SetInstallDir(wide(data_.path()));
  EXPECT_EQ(page_->GetInstallDir(), data_.path() + "/TarvoSkorvel");
  EXPECT_EQ(page_->TipText()->m_label, "");
  EXPECT_TRUE(page_->InstallButton()->IsEnabled());
  click_centre(page_->InstallButton());
  // Exactly one event, from this second click only.
  EXPECT_EQ(install_ids_.size(), 1u);
}

TEST_F(SetPanelTest, CustomiseToggleShowsAndHidesTheTwoOptions) {
  MakePage();
  Settle();
  TransparentCheckBox* office = page_->OfficeCheckBox();
  TransparentCheckBox* explorer = page_->ExplorerCheckBox();
  EXPECT_FALSE(office->IsShown());
  EXPECT_FALSE(explorer->IsShown());
  EXPECT_FALSE(page_->IsOfficePluginChecked());
  EXPECT_FALSE(page_->IsRestartExplorerChecked());
  EXPECT_TRUE(same_picture(page_->CustomizeButton()->m_normalBitmap, "resource/customize.png"));

  click_centre(page_->CustomizeButton());
  EXPECT_TRUE(page_->IsExpanded());
  EXPECT_TRUE(office->IsShown());
  EXPECT_TRUE(explorer->IsShown());
  EXPECT_TRUE(same_picture(page_->CustomizeButton()->m_normalBitmap,
                           "resource/customize_expanded.png"));
  EXPECT_TRUE(same_picture(page_->CustomizeButton()->m_hoverBitmap,
                           "resource/customize_expanded_hover.png"));
  const wxRect toggle = page_->CustomizeButton()->GetRect();
  // The row opens at least 12 pixels below the toggle's bottom, the office box starts at x 32, and
  // the explorer box starts more than 60 pixels right of it, all within the page's height.
  EXPECT_GE(office->GetPosition().y, toggle.GetBottom() + 12) << "the row opens below the toggle";
  EXPECT_EQ(office->GetPosition().x, 32);
  EXPECT_GT(explorer->GetPosition().x, office->GetRect().GetRight() + 60);
  EXPECT_LE(office->GetRect().GetBottom(), page_->GetClientSize().GetHeight());

  // Clicking the box while the row is open checks it.
  click_centre(office);
  EXPECT_TRUE(page_->IsOfficePluginChecked());

  click_centre(page_->CustomizeButton());
  EXPECT_FALSE(page_->IsExpanded());
  EXPECT_FALSE(office->IsShown());
  EXPECT_FALSE(explorer->IsShown());
  EXPECT_TRUE(same_picture(page_->CustomizeButton()->m_normalBitmap, "resource/customize.png"));
  EXPECT_TRUE(same_picture(page_->CustomizeButton()->m_hoverBitmap, "resource/customize_hover.png"));
  EXPECT_TRUE(page_->IsOfficePluginChecked()) << "values stay while the row is closed";
  EXPECT_FALSE(page_->IsRestartExplorerChecked());
}

// The frame only learns of the option row through its host: each toggle
// asks for the height that fits the page now, and nothing else.
TEST_F(SetPanelTest, CustomiseToggleAsksTheHostForEachHeight) {
  MakePage(/*hosted=*/true);
  Settle();
  // Showing and settling the page makes no resize request.
  EXPECT_TRUE(host_->resizes.empty());
  click_centre(page_->InstallButton());
  EXPECT_TRUE(host_->resizes.empty()) << "only the toggle resizes";

  click_centre(page_->CustomizeButton());
  ASSERT_TRUE(page_->IsExpanded());
  // Each toggle click appends exactly one request: true on opening, false on closing.
  EXPECT_EQ(host_->resizes, std::vector<bool>{true});
  click_centre(page_->CustomizeButton());
  ASSERT_FALSE(page_->IsExpanded());
  EXPECT_EQ(host_->resizes, (std::vector<bool>{true, false}));
  // The toggle never asks the host to change the close button.
  EXPECT_TRUE(host_->close_buttons.empty());
}

TEST_F(SetPanelTest, DefaultViewerOptionOnlyOn64BitSystems) {
  MakePage();
  Settle();
  // The viewer option is checked by default and shown only where is64BitWindows() is true;
  // elsewhere both are false.
  EXPECT_EQ(page_->IsDefaultViewerChecked(), is64BitWindows());
  EXPECT_EQ(page_->ViewerCheckBox()->IsShown(), is64BitWindows());
  if (is64BitWindows()) {
    EXPECT_LT(page_->ViewerCheckBox()->GetPosition().x, page_->CustomizeButton()->GetPosition().x);
    // Its vertical centre must be within 2 pixels of 10 below the toggle's top, the middle of the
    // 20-high toggle picture.
    EXPECT_NEAR(page_->ViewerCheckBox()->GetRect().GetTop() +
                    page_->ViewerCheckBox()->GetSize().y / 2,
                page_->CustomizeButton()->GetRect().GetTop() + 10, 2)
        << "left of the toggle, on its row";
  }
  // The setter works whether or not the box is shown.
  page_->SetDefaultViewerChecked(false);
  EXPECT_FALSE(page_->IsDefaultViewerChecked());
  page_->SetDefaultViewerChecked(true);
  EXPECT_TRUE(page_->IsDefaultViewerChecked());
}

TEST_F(SetPanelTest, VersionBadgeShowsTheConfiguredVersionsFirstThreeNumbers) {
  const std::pair<std::string, std::string> cases[] = {
      {"7.45.0.12", "7.45.0"},
      {"v7.60.1-beta", "7.60.1"},
      {"7.45", ""},
      {"", ""},
  };
  for (const auto& [configured, shown] : cases) {
    SCOPED_TRACE(configured);
    // Each case loads its own config and builds a fresh page; the frame is then destroyed and
    // frame_ cleared so TearDown does not destroy it again.
    WriteConfig(configured);
    MakePage();
    EXPECT_EQ(page_->VersionBadge()->GetLabel(), wide(shown));
    destroy_window(frame_);
    frame_ = nullptr;
  }
}

TEST_F(SetPanelTest, NonAsciiAndLongFoldersComeBackWhole) {
  const std::string parent = data_.file("文件夹");
  ASSERT_TRUE(wxFileName::Mkdir(wide(parent)));
  MakePage();
  Settle();
  page_->SetInstallDir(wide(parent));
  // The non-ASCII parent exists, so it is accepted with /TarvoSkorvel appended.
  EXPECT_EQ(page_->GetInstallDir(), parent + "/TarvoSkorvel");
  EXPECT_EQ(page_->TipText()->m_label, "") << "a non-ASCII folder is probed like any other";
  EXPECT_TRUE(page_->InstallButton()->IsEnabled());

  const std::string deep = parent + "/一个很长很长的文件夹名字/another-long-folder-name";
  page_->SetInstallDir(wide(deep));
  // The truncation flag is read only after a capture has painted the field.
  capture(page_);
  EXPECT_TRUE(page_->PathField()->m_labelTruncated) << "shortened with ... on the page";
  EXPECT_EQ(page_->GetInstallDir(), deep + "/TarvoSkorvel");

  // Appends an unpaired high surrogate, 0xD800, which leaves the text with no UTF-8 form.
  page_->SetInstallDir(wide(parent) + wxUniChar(0xD800));
  EXPECT_EQ(page_->GetInstallDir(), "") << "a lone surrogate has no UTF-8 form";
}

TEST_F(SetPanelTest, FolderDialogChoiceIsNormalisedAndCancelChangesNothing) {
  MakePage();
  Settle();
  // Starts from a refused folder so the cancel can be seen to leave both the label and the refusal
  // as they were.
  page_->SetInstallDir(wide(data_.path() + "/missing/deeper"));
  const wxString before = page_->PathField()->GetLabel();
  wxWindow* browse = page_->PathField()->GetChildren().front();
  {
    // Answers the next folder dialog with a cancel; shown counts how often it opened and message
    // holds the prompt it was given.
    DirDialogAnswer answer(false, wxString());
    click_centre(browse);
    EXPECT_EQ(answer.shown, 1);
    EXPECT_EQ(answer.message, wide("选择安装目录"));
  }
  EXPECT_EQ(page_->PathField()->GetLabel(), before);
  EXPECT_EQ(page_->TipText()->m_label, wide("安装目录无效"));
  EXPECT_FALSE(page_->InstallButton()->IsEnabled());

  {
    // An accepted choice is normalised as SetInstallDir normalises it, with TarvoSkorvel appended
    // and the refusal cleared.
    DirDialogAnswer answer(true, wide(data_.path()));
    click_centre(browse);
    EXPECT_EQ(answer.shown, 1);
  }
  EXPECT_EQ(page_->GetInstallDir(), data_.path() + "/TarvoSkorvel");
  EXPECT_EQ(page_->TipText()->m_label, "");
  EXPECT_TRUE(page_->InstallButton()->IsEnabled());
}

// The folder dialog's grab keeps the leave events from the field and its
// browse button; once it is closed they are drawn as the pointer says.
TEST_F(SetPanelTest, FieldAndBrowseButtonLoseTheirHoverLookWhenTheFolderDialogEnds) {
  MakePage();
  Settle();
  TransparentBitmapButton* field = page_->PathField();
  // The browse button is the field's first child; the cast is needed to read its hover flag.
  auto* browse = dynamic_cast<TransparentBitmapButton*>(field->GetChildren().front());
  ASSERT_NE(browse, nullptr);
  const wxImage normal = Shown(field);
  {
    // The third argument puts the pointer at (60, 500) in the frame, off the field, as the dialog
    // closes.
    DirDialogAnswer answer(false, wxString(), frame_->ClientToScreen(wxPoint(60, 500)));
    click_centre(browse);
    EXPECT_EQ(answer.shown, 1);
  }
  // Both hover flags must clear once events are pumped; on failure the two flags are printed.
  EXPECT_TRUE(pump_until([&] { return !field->m_hover && !browse->m_hover; }))
      << field->m_hover << browse->m_hover;
  // The field's rim and the folder glyph are grey again, not blue.
  const wxImage shown = Shown(field);
  // (176, 0) lies on the field's top rim, halfway across its 352 pixels.
  EXPECT_TRUE(near(pixel(shown, 176, 0), pixel(normal, 176, 0), 10));
  // (3, 10) inside the browse button falls on the folder glyph.
  const wxPoint glyph = browse->GetPosition() + wxPoint(3, 10);
  EXPECT_TRUE(near(pixel(shown, glyph.x, glyph.y), pixel(normal, glyph.x, glyph.y), 10));
}

// The folder shown does not exist yet as a rule (the install creates it):
// the dialog opens on the nearest folder above it that does, and accepting
// it at once takes that folder.
TEST_F(SetPanelTest, FolderDialogOpensOnTheNearestExistingFolder) {
  ASSERT_TRUE(wxFileName::Mkdir(wide(data_.file("apps"))));
  MakePage();
  Settle();
  wxWindow* browse = page_->PathField()->GetChildren().front();
  // data_/apps/missing/deeper and data_/apps both normalise to folders that do not exist, so the
  // dialog opens on data_/apps and accepting takes data_/apps/TarvoSkorvel; old/TarvoSkorvel
  // exists and already ends in TarvoSkorvel, so it is taken as it is.
  struct Case {
    std::string shown;
    std::string taken;
  } cases[] = {
      {data_.file("apps/missing/deeper"), data_.file("apps/TarvoSkorvel")},
      {data_.file("apps"), data_.file("apps/TarvoSkorvel")},
      // An earlier client's folder exists: the dialog opens on it.
      {data_.file("old/TarvoSkorvel"), data_.file("old/TarvoSkorvel")},
  };
  // Makes old/TarvoSkorvel with every missing parent before the loop shows it.
  ASSERT_TRUE(wxFileName::Mkdir(wide(data_.file("old/TarvoSkorvel")), wxS_DIR_DEFAULT, wxPATH_MKDIR_FULL));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.shown);
    page_->SetInstallDir(wide(c.shown));
    {
      // An accepted answer with an empty path takes whatever folder the dialog opened on.
      DirDialogAnswer answer(true, wxString());
      click_centre(browse);
      EXPECT_EQ(answer.shown, 1);
    }
    // The page reports the normalised folder the accepted dialog produced.
    EXPECT_EQ(page_->GetInstallDir(), c.taken);
  }
}

}  // namespace
}  // namespace tarvo::gui
