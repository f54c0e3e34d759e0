#include "screenshots.h"

#include <cstdio>

#include <wx/dcclient.h>
#include <wx/filename.h>
#include <wx/frame.h>
#include <wx/panel.h>

#include "base/config/global_config.h"
#include "component/common_dialog/common_dialog.h"
#include "component/custom_gauge.h"
#include "component/picture.h"
#include "component/transparent_bitmap_button.h"
#include "component/transparent_check_box.h"
#include "component/transparent_hyperlink.h"
#include "component/transparent_text.h"
#include "component/ui_font.h"
#include "component/ui_text.h"
#include "downloadpanel/download_panel.h"
#include "gui_harness.h"
#include "mainframe/custom_event.h"
#include "mainframe/main_frame.h"
#include "setpanel/set_panel.h"
#include "support/temp_dir.h"

namespace {

bool shoot(wxWindow* window, const std::string& folder, const std::string& name) {
  const std::string path = folder + "/" + name;
  const bool ok = tarvo::gui::save_png(tarvo::gui::capture(window), path);
  std::printf("%s %s\n", ok ? "wrote" : "FAILED", path.c_str());
  return ok;
}

bool shoot_dialogs(const std::string& folder) {
  struct Kind {
    int kind;
    const char* message;
    const char* file;
  };
  const Kind kinds[] = {
      {DK_CONFIRM, "确定要退出Tarvo网盘安装吗？", "dialog_confirm.png"},
      {DK_CONFIRM_WITH_OPTION, "您的电脑已安装Tarvo网盘，是否覆盖？",
       "dialog_confirm_with_option.png"},
      {DK_NOTICE, "您的电脑已安装版本更高的Tarvo网盘客户端，\n如需降级安装，请先卸载当前版本。",
       "dialog_notice.png"},
  };
  bool ok = true;
  for (const Kind& k : kinds) {
    auto* dialog = new CommonDialog(nullptr, wxString::FromUTF8("Tarvo网盘"),
                                    wxString::FromUTF8(k.message), k.kind);
    tarvo::gui::show_and_settle(dialog);
    ok = shoot(dialog, folder, k.file) && ok;
    tarvo::gui::destroy_window(dialog);
  }
  return ok;
}

bool shoot_gauge(const std::string& folder) {
  auto* frame = new wxFrame(nullptr, wxID_ANY, "gauge", wxPoint(40, 40), wxSize(724, 48),
                            wxBORDER_NONE);
  // A frame stretches a lone child over its client area; the panel takes that.
  auto* panel = new wxPanel(frame);
  panel->SetBackgroundColour(*wxWHITE);
  auto* gauge = new CustomGauge(panel, wxID_ANY, 100, wxPoint(20, 20), wxSize(684, 8));
  gauge->SetBackgroundColour(*wxWHITE);
  tarvo::gui::show_and_settle(frame);
  bool ok = true;
  for (int value : {0, 37, 100}) {
    gauge->SetValue(value);
    ok = shoot(frame, folder, "gauge_" + std::to_string(value) + ".png") && ok;
  }
  tarvo::gui::destroy_window(frame);
  return ok;
}

// A borderless frame that paints the picture at its client origin, as the
// main frame paints the window's background.
wxFrame* painted_frame(const wxString& title, const wxSize& size, const wxBitmap& background) {
  auto* frame = new wxFrame(nullptr, wxID_ANY, title, wxPoint(40, 40), size, wxBORDER_NONE);
  frame->SetBackgroundStyle(wxBG_STYLE_PAINT);
  frame->Bind(wxEVT_PAINT, [frame, background](wxPaintEvent&) {
    wxPaintDC dc(frame);
    dc.DrawBitmap(background, 0, 0, false);
  });
  return frame;
}

bool shoot_controls(const std::string& folder) {
  const wxBitmap background = load_resource_picture("resource/background.png");
  wxFrame* frame = painted_frame("controls", wxSize(440, 200), background);
  auto* text = new TransparentText(frame, wxID_ANY, wxString::FromUTF8("安装即同意"), background,
                                   wxPoint(20, 20));
  text->SetForegroundColour(secondary_text_colour());
  text->SetFont(make_ui_font(10, 400));
  text->SetInitialSize();
  auto* link = new TransparentHyperlink(frame, wxID_ANY, wxString::FromUTF8("用户协议和隐私政策"),
                                        wxString(), background, wxPoint(100, 20));
  link->SetForegroundColour(secondary_text_colour());
  link->SetFont(make_ui_font(10, 400));
  auto* box = new TransparentCheckBox(
      frame, wxID_ANY, wxString::FromUTF8("安装Office插件:文档一键上传"),
      load_resource_picture("resource/checkbox_unchecked.png"),
      load_resource_picture("resource/checkbox_checked.png"), background, wxPoint(20, 56));
  box->SetFont(make_ui_font(10, 400));
  box->SetForegroundColour(secondary_text_colour());
  box->SetInitialSize();
  box->SetValue(true);
  auto* path = new TransparentBitmapButton(
      frame, wxID_ANY, background, load_resource_picture("resource/path.png"),
      load_resource_picture("resource/path_hover.png"),
      wxString::FromUTF8("/home/user/.local/share/tarvo/TarvoSkorvel/一个很长的文件夹名字"),
      wxPoint(20, 92), wxSize(352, 40));
  path->m_maxLabelWidth = 181;
  path->SetTextColour(wxColour(169, 167, 175));
  path->SetFont(make_ui_font(10, 400));
  auto* badge = new TransparentBitmapButton(frame, wxID_ANY, background,
                                            load_resource_picture("resource/ver_bg.png"),
                                            wxNullBitmap, "7.60.0", wxPoint(20, 146));
  badge->SetFont(wxFont(wxFontInfo(9)));
  tarvo::gui::show_and_settle(frame);
  const bool ok = shoot(frame, folder, "controls.png");
  tarvo::gui::destroy_window(frame);
  return ok;
}

// The set-up page on a frame that paints the window's background, as the
// main frame does: collapsed, refusing a folder, and with its options open
// (the frame grown to 568 as the main frame grows it).
bool shoot_set_panel(const std::string& folder) {
  GlobalConfig::GetInstance()->Init(GlobalConfig::ConfigPath(), {});
  const wxBitmap background = load_resource_picture("resource/background.png");
  wxFrame* frame = painted_frame("setup", wxSize(880, 532), background);
  auto* page = new SetPanel(frame, background, wxPoint(0, 0), wxSize(880, 532));
  // A folder this machine accepts, whatever its default folder.
  page->SetInstallDir(wxFileName::GetTempDir());
  tarvo::gui::show_and_settle(frame);
  tarvo::gui::mouse_move(frame, wxPoint(870, 520));
  bool ok = shoot(frame, folder, "set_panel.png");

  const wxString chosen = page->PathField()->GetLabel();
  page->SetInstallDir("/proc/tarvo");
  ok = shoot(frame, folder, "set_panel_refused.png") && ok;
  page->SetInstallDir(chosen);

  // The folder dialog cancelled with the pointer moved off the page, as a
  // user leaves it: the field and its button keep no hover look.
  {
    tarvo::gui::DirDialogAnswer answer(false, wxString(), frame->ClientToScreen(wxPoint(870, 520)));
    tarvo::gui::click_centre(page->PathField()->GetChildren().front());
  }
  tarvo::gui::pump_until([page] { return !page->PathField()->m_hover; });
  ok = shoot(frame, folder, "set_panel_after_folder_dialog.png") && ok;

  tarvo::gui::click_centre(page->CustomizeButton());
  frame->SetSize(880, 568);
  page->SetSize(880, 568);
  frame->Layout();
  tarvo::gui::mouse_move(frame, wxPoint(870, 560));
  ok = shoot(frame, folder, "set_panel_expanded.png") && ok;
  tarvo::gui::destroy_window(frame);
  return ok;
}

// The progress page with the program's own configuration (its carousel),
// fed as its timers feed it: a download at 37 %, then a failure.
bool shoot_progress_page(const std::string& folder) {
  GlobalConfig::GetInstance()->Init(GlobalConfig::ConfigPath(), {});
  auto* frame = new wxFrame(nullptr, wxID_ANY, "progress", wxPoint(40, 40), wxSize(880, 532),
                            wxBORDER_NONE);
  auto* page = new DownloadPanel(frame, wxPoint(0, 0), wxSize(880, 532));
  tarvo::gui::show_and_settle(frame);
  const int total = 104857600;
  page->UpdateDownloadProgress(total / 100 * 37, total, 3.0 * 1024 * 1024);
  bool ok = shoot(frame, folder, "progress_downloading.png");
  page->ShowError(wxString::FromUTF8("网络连接中断，下载任务已暂停。请连接网络后，重启程序以继续。"));
  ok = shoot(frame, folder, "progress_failed.png") && ok;
  tarvo::gui::destroy_window(frame);
  return ok;
}

// The window itself on its progress page after a failure (an install
// folder that cannot be created), corner buttons included; the page then
// idles.
bool shoot_frame_progress_page(const std::string& folder) {
  GlobalConfig::GetInstance()->Init(GlobalConfig::ConfigPath(), {});
  auto* frame = new MainFrame(wxString::FromUTF8("TarvoSkorvelInstaller"));
  // The rules accept the folder above the client's; a file stands where
  // the client's folder is to be made.
  const tarvo::test::TempDir work;
  tarvo::test::write_file(work.file("TarvoSkorvel"), "a file");
  frame->SetInstallDir(wxString::FromUTF8(work.file("TarvoSkorvel")));
  for (wxWindow* child : frame->GetChildren()) {
    if (dynamic_cast<SetPanel*>(child) != nullptr) send_custom_event(child, EVT_INSTALL);
  }
  tarvo::gui::wait_until_on_screen(frame);
  tarvo::gui::mouse_move(frame, wxPoint(440, 520));
  const bool ok = shoot(frame, folder, "frame_progress_failed.png");
  tarvo::gui::destroy_window(frame);
  return ok;
}

}  // namespace

int make_screenshots(const std::string& folder) {
  wxFileName::Mkdir(wxString::FromUTF8(folder), wxS_DIR_DEFAULT, wxPATH_MKDIR_FULL);
  bool ok = shoot_dialogs(folder);
  ok = shoot_gauge(folder) && ok;
  ok = shoot_controls(folder) && ok;
  ok = shoot_set_panel(folder) && ok;
  ok = shoot_progress_page(folder) && ok;
  ok = shoot_frame_progress_page(folder) && ok;
  return ok ? 0 : 1;
}
