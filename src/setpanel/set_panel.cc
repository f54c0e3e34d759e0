#include "setpanel/set_panel.h"

#include <cstdint>

#include <wx/dcbuffer.h>
#include <wx/dirdlg.h>
#include <wx/filefn.h>
#include <wx/filename.h>
#include <wx/log.h>
#include <wx/sizer.h>
#include <wx/stdpaths.h>

#include "base/common/os_info.h"
#include "base/common/version.h"
#include "base/common/wx_text.h"
#include "base/config/global_config.h"
#include "base/log/log.h"
#include "base/platform/file.h"
#include "base/platform/user_folders.h"
#include "base/system/default_install_dir.h"
#include "base/system/system_helpers.h"
#include "component/picture.h"
#include "component/transparent_bitmap_button.h"
#include "component/transparent_check_box.h"
#include "component/transparent_hyperlink.h"
#include "component/transparent_paint.h"
#include "component/transparent_text.h"
#include "component/ui_font.h"
#include "component/ui_text.h"
#include "downloadConfig/download_config.h"
#include "mainframe/custom_event.h"
#include "mainframe/page_host.h"
#include "setpanel/install_dir_rules.h"

namespace {

wxFont page_font() { return make_ui_font(10, wxFONTWEIGHT_NORMAL); }

wchar_t separator() { return static_cast<wchar_t>(get_path_separator()); }

// 0 when the toolkit cannot tell; its own error message is kept quiet,
// since a refusal is shown on the page only.
std::int64_t free_bytes(const std::wstring& folder) {
  wxLogNull quiet;
  wxDiskspaceSize_t free_space = 0;
  if (!wxGetDiskSpace(wxString(folder), nullptr, &free_space)) return 0;
  return free_space.GetValue();
}

TransparentCheckBox* make_option(wxWindow* page, const char* label, const wxBitmap& background) {
  return new TransparentCheckBox(page, wxID_ANY, wxString::FromUTF8(label),
                                 load_resource_picture("resource/checkbox_unchecked.png"),
                                 load_resource_picture("resource/checkbox_checked.png"),
                                 background);
}

void style_option(TransparentCheckBox* box, bool value) {
  box->SetFont(page_font());
  box->SetCursor(wxCursor(wxCURSOR_HAND));
  box->SetForegroundColour(secondary_text_colour());
  box->SetValue(value);
}

}  // namespace

SetPanel::SetPanel(wxWindow* parent, const wxBitmap& background, const wxPoint& position,
                   const wxSize& size)
    : m_bgBitmap(background) {
  wxPanel::Create(parent, wxID_ANY, position, size, wxTAB_TRAVERSAL | wxBORDER_NONE, "panel");
  paint_only_in_paint_handler(this);
  Bind(wxEVT_PAINT, &SetPanel::OnPaint, this);

  auto* logo = new TransparentBitmapButton(this, wxID_ANY, m_bgBitmap,
                                           load_resource_picture("resource/logo.png"), wxNullBitmap);
  auto* logo_text = new TransparentBitmapButton(
      this, wxID_ANY, m_bgBitmap, load_resource_picture("resource/logo_text.png"), wxNullBitmap);

  // The version the configuration names, not the one the service offers:
  // the page is built before the service is asked.
  m_versionBadge = new TransparentBitmapButton(
      this, wxID_ANY, m_bgBitmap, load_resource_picture("resource/ver_bg.png"), wxNullBitmap);
  const std::string configured = GlobalConfig::GetInstance()->GetValue("default_version");
  m_versionBadge->SetLabel(toWxString(extractVersion(configured)));
  m_versionBadge->m_labelAlign = LABEL_ALIGN_CENTER;
  m_versionBadge->Refresh();
  m_versionBadge->SetFont(wxFont(wxFontInfo(9).Family(wxFONTFAMILY_SWISS)));

  m_pathButton = new TransparentBitmapButton(
      this, wxID_ANY, m_bgBitmap, load_resource_picture("resource/path.png"),
      load_resource_picture("resource/path_hover.png"), wxString(), wxDefaultPosition,
      wxSize(352, 40));
  // Longer folders are shortened with "..." and shown whole as tooltip.
  m_pathButton->m_maxLabelWidth = 181;
  m_pathButton->SetTextColour(wxColour(169, 167, 175));
  m_pathButton->SetFont(page_font());
  m_pathButton->m_labelAlign = LABEL_ALIGN_CENTER;
  m_pathButton->Refresh();
  const wxString default_folder = NormalizeInstallDir(wxString(to_wide(get_default_install_dir())));
  m_pathButton->SetLabel(default_folder);

  // The browse button lies on the field, so the field's own picture is the
  // background under it; a piece of the page's picture, cut at the
  // button's position inside the field, would show as a patch.
  auto* browse = new TransparentBitmapButton(m_pathButton, wxID_ANY, m_pathButton->m_normalBitmap,
                                             load_resource_picture("resource/open_dir.png"),
                                             load_resource_picture("resource/open_dir_hover.png"));
  browse->SetCursor(wxCursor(wxCURSOR_HAND));
  browse->Bind(wxEVT_BUTTON, &SetPanel::OnBrowse, this);
  auto* field_sizer = new wxBoxSizer(wxHORIZONTAL);
  field_sizer->AddStretchSpacer(1);
  field_sizer->Add(browse, 0, wxALIGN_CENTER_VERTICAL | wxLEFT | wxRIGHT, 8);
  m_pathButton->SetSizer(field_sizer);
  m_pathButton->Layout();

  m_tipText = new TransparentText(this, wxID_ANY, wxString(), m_bgBitmap, wxDefaultPosition,
                                  wxSize(200, 20));
  m_tipText->SetForegroundColour(wxColour(255, 81, 81));
  m_tipText->SetFont(page_font());
  // The download configuration is not known yet, so both sizes are 0 here.
  wxString message;
  const bool ok = ValidateInstallDir(default_folder, message);

  m_installButton = new TransparentBitmapButton(
      this, wxID_ANY, m_bgBitmap, load_resource_picture("resource/install.png"),
      load_resource_picture("resource/install_hover.png"), wxString(), wxDefaultPosition,
      wxSize(352, 56));
  m_installButton->SetCursor(wxCursor(wxCURSOR_HAND));
  m_installButton->Bind(wxEVT_BUTTON, &SetPanel::OnInstallClick, this);
  SetInstallState(ok, message);

  auto* agreement = new TransparentText(this, wxID_ANY, wxString::FromUTF8("安装即同意"), m_bgBitmap);
  agreement->SetForegroundColour(secondary_text_colour());
  agreement->SetFont(page_font());
  const wxString agreement_url = toWxString(GlobalConfig::GetInstance()->GetValue("service_agreement"));
  auto* link = new TransparentHyperlink(this, wxID_ANY, wxString::FromUTF8("用户协议和隐私政策"),
                                        agreement_url, m_bgBitmap);
  link->SetForegroundColour(secondary_text_colour());
  link->SetFont(page_font());

  // The two options of the row below the toggle take no background picture.
  m_checkboxViewer = make_option(this, "将[Pictavo]设为默认图片查看器", m_bgBitmap);
  m_checkboxOffice = make_option(this, "安装Office插件:文档一键上传", wxNullBitmap);
  m_checkboxExplorer = make_option(this, "重启资源管理器:实时显示文件同步状态", wxNullBitmap);
  style_option(m_checkboxViewer, is64BitWindows());
  style_option(m_checkboxOffice, false);
  style_option(m_checkboxExplorer, false);

  m_optionSizer = new wxBoxSizer(wxHORIZONTAL);
  m_optionSizer->Add(m_checkboxOffice, 0, wxALIGN_CENTER_VERTICAL | wxLEFT, 32);
  m_optionSizer->Add(m_checkboxExplorer, 0, wxALIGN_CENTER_VERTICAL | wxLEFT, 67);
  m_optionSizer->ShowItems(false);

  m_customizeButton = new TransparentBitmapButton(
      this, wxID_ANY, m_bgBitmap, load_resource_picture("resource/customize.png"),
      load_resource_picture("resource/customize_hover.png"), wxString(), wxDefaultPosition,
      wxSize(62, 20));
  m_customizeButton->SetCursor(wxCursor(wxCURSOR_HAND));
  m_customizeButton->Bind(wxEVT_BUTTON, &SetPanel::OnCustomize, this);

  BuildLayout(logo, logo_text, agreement, link);
}

SetPanel::~SetPanel() = default;

void SetPanel::BuildLayout(wxWindow* logo, wxWindow* logo_text, wxWindow* agreement,
                           wxWindow* link) {
  auto* title_row = new wxBoxSizer(wxHORIZONTAL);
  // Horizontal centring means nothing in a row; the toolkit refuses it.
  title_row->Add(logo_text, 0, 0, 0);
  title_row->AddSpacer(18);
  title_row->Add(m_versionBadge, 0, wxALIGN_CENTER_VERTICAL, 0);

  auto* folder_row = new wxBoxSizer(wxHORIZONTAL);
  folder_row->Add(m_pathButton, 0, 0, 0);
  folder_row->AddSpacer(16);
  folder_row->Add(m_tipText, 0, wxALIGN_CENTER_VERTICAL, 0);

  auto* agreement_row = new wxBoxSizer(wxHORIZONTAL);
  agreement_row->Add(agreement, 0, wxALIGN_CENTER_VERTICAL, 0);
  agreement_row->Add(link, 0, wxALIGN_CENTER_VERTICAL, 0);

  auto* toggle_row = new wxBoxSizer(wxHORIZONTAL);
  if (is64BitWindows()) {
    toggle_row->Add(m_checkboxViewer, 0, wxALIGN_CENTER_VERTICAL | wxLEFT, 32);
  } else {
    // Neither shown nor set where the viewer cannot be installed.
    m_checkboxViewer->Hide();
  }
  toggle_row->AddStretchSpacer(1);
  toggle_row->Add(m_customizeButton, 0, wxALIGN_CENTER_VERTICAL | wxRIGHT, 32);

  m_bottomSizer = new wxBoxSizer(wxVERTICAL);
  m_bottomSizer->Add(toggle_row, 0, wxEXPAND, 0);
  m_bottomSizer->AddSpacer(12);
  m_bottomSizer->Add(m_optionSizer, 0, wxLEFT, 0);

  auto* page = new wxBoxSizer(wxVERTICAL);
  page->AddSpacer(64);
  page->Add(logo, 0, wxALIGN_CENTER_HORIZONTAL, 0);
  page->AddSpacer(24);
  page->Add(title_row, 0, wxLEFT, 333);
  page->AddSpacer(36);
  page->Add(folder_row, 0, wxLEFT, 265);
  page->AddSpacer(20);
  page->Add(m_installButton, 0, wxALIGN_CENTER_HORIZONTAL, 0);
  page->AddSpacer(16);
  page->Add(agreement_row, 0, wxALIGN_CENTER_HORIZONTAL | wxTOP | wxBOTTOM, 2);
  page->AddSpacer(36);
  page->Add(m_bottomSizer, 0, wxEXPAND | wxLEFT | wxRIGHT, 0);
  SetSizer(page, true);
  Layout();
}

void SetPanel::SetInstallDir(const wxString& folder) {
  TARVO_CHECK_THREAD(m_uiThread);
  if (m_pathButton == nullptr) {
    TARVO_ASSERT_FAIL();
    return;
  }
  m_pathButton->SetLabel(NormalizeInstallDir(folder));
  wxString message;
  const bool ok = ValidateInstallDir(m_pathButton->GetLabel(), message);
  SetInstallState(ok, message);
  Refresh(true);
}

std::string SetPanel::GetInstallDir() const {
  TARVO_CHECK_THREAD(m_uiThread);
  if (m_pathButton == nullptr) {
    TARVO_ASSERT_FAIL();
    return {};
  }
  const wxString folder = m_pathButton->GetLabel();
  // The toolkit's UTF-8 converter lets a lone surrogate through where wide
  // characters are 32 bits wide; such a folder has no UTF-8 form at all.
  if (!names_folder_exactly(folder.ToStdWstring())) return {};
  const wxScopedCharBuffer utf8 = folder.utf8_str();
  if (utf8.data() == nullptr) return {};
  return std::string(utf8.data(), utf8.length());
}

bool SetPanel::IsInstallDirAccepted() const {
  TARVO_CHECK_THREAD(m_uiThread);
  return m_installButton != nullptr && m_installButton->IsEnabled();
}

bool SetPanel::RecheckInstallDir(wxString& reason) {
  TARVO_CHECK_THREAD(m_uiThread);
  if (m_pathButton == nullptr) {
    TARVO_ASSERT_FAIL();
    reason = wxString(MSG_INVALID_INSTALL_DIR);
    return false;
  }
  wxString message;
  bool ok = ValidateInstallDir(m_pathButton->GetLabel(), message);
  if (ok && GetInstallDir().empty()) {
    ok = false;
    message = wxString(MSG_INVALID_INSTALL_DIR);
  }
  SetInstallState(ok, message);
  Refresh(true);
  if (!ok) reason = message;
  return ok;
}

bool SetPanel::IsDefaultViewerChecked() const {
  TARVO_CHECK_THREAD(m_uiThread);
  if (m_checkboxViewer == nullptr) {
    TARVO_ASSERT_FAIL();
    return false;
  }
  return m_checkboxViewer->m_checked;
}

bool SetPanel::IsOfficePluginChecked() const {
  TARVO_CHECK_THREAD(m_uiThread);
  if (m_checkboxOffice == nullptr) {
    TARVO_ASSERT_FAIL();
    return false;
  }
  return m_checkboxOffice->m_checked;
}

bool SetPanel::IsRestartExplorerChecked() const {
  TARVO_CHECK_THREAD(m_uiThread);
  if (m_checkboxExplorer == nullptr) {
    TARVO_ASSERT_FAIL();
    return false;
  }
  return m_checkboxExplorer->m_checked;
}

void SetPanel::SetDefaultViewerChecked(bool checked) {
  TARVO_CHECK_THREAD(m_uiThread);
  if (m_checkboxViewer == nullptr) {
    TARVO_ASSERT_FAIL();
    return;
  }
  m_checkboxViewer->SetValue(checked);
}

void SetPanel::SetInstallState(bool ok, const wxString& message) {
  TARVO_CHECK_THREAD(m_uiThread);
  if (m_tipText == nullptr || m_installButton == nullptr) {
    TARVO_ASSERT_FAIL();
    return;
  }
  m_tipText->SetLabel(message);
  // A disabled button gets no clicks.
  m_installButton->Enable(ok);
  m_installButton->m_normalBitmap =
      load_resource_picture(ok ? "resource/install.png" : "resource/install_disable.png");
  // Without a repaint the old picture would stay until something else
  // covers the button.
  m_installButton->Refresh();
}

void SetPanel::OnBrowse(wxCommandEvent&) {
  if (m_pathButton == nullptr) {
    TARVO_ASSERT_FAIL();
    return;
  }
  // The folder shown is, as a rule, not created yet, and the dialog cannot
  // open on a folder that does not exist (GTK then shows "Recent").
  const std::wstring start = nearest_existing_folder(
      m_pathButton->GetLabel().ToStdWstring(), separator(),
      [](const std::wstring& dir) { return wxDirExists(wxString(dir)); });
  wxDirDialog dialog(this, wxString::FromUTF8("选择安装目录"), wxString(start),
                     wxDD_DEFAULT_STYLE | wxDD_DIR_MUST_EXIST, wxDefaultPosition, wxDefaultSize,
                     "wxDirCtrl");
  const int answer = dialog.ShowModal();
  // The dialog's grab kept the field's and the button's leave events.
  sync_hover_with_pointer(this);
  if (answer != wxID_OK) return;
  SetInstallDir(dialog.GetPath());
}

void SetPanel::OnInstallClick(wxCommandEvent&) {
  // No second check: the button is enabled only while the folder passes.
  send_custom_event(this, EVT_INSTALL);
}

void SetPanel::OnCustomize(wxCommandEvent&) {
  m_expanded = !m_expanded;
  if (m_optionSizer == nullptr || m_customizeButton == nullptr || m_bottomSizer == nullptr) {
    TARVO_ASSERT_FAIL();
    return;
  }
  m_optionSizer->ShowItems(m_expanded);
  m_customizeButton->m_normalBitmap = load_resource_picture(
      m_expanded ? "resource/customize_expanded.png" : "resource/customize.png");
  m_customizeButton->m_hoverBitmap = load_resource_picture(
      m_expanded ? "resource/customize_expanded_hover.png" : "resource/customize_hover.png");
  m_bottomSizer->Layout();
  if (PageHost* host = host_of(this)) host->Resize(m_expanded);
}

void SetPanel::OnPaint(wxPaintEvent&) {
  // The same picture as the frame under the page, at the same origin, so
  // the page's surface and its controls' pieces match.
  wxAutoBufferedPaintDC dc(this);
  paint_white_then_picture(dc, this, m_bgBitmap);
}

wxString SetPanel::NormalizeInstallDir(const wxString& folder) {
  return wxString(normalize_install_dir(folder.ToStdWstring(), separator()));
}

bool SetPanel::ValidateInstallDir(const wxString& folder, wxString& message) {
  const std::shared_ptr<DownloadConfig> download = DownloadConfig::GetInstance();
  InstallDirQueries queries;
  queries.dir_exists = [](const std::wstring& dir) { return wxDirExists(wxString(dir)); };
  queries.can_write = [](const std::wstring& dir) { return CanWriteDir(wxString(dir)); };
  queries.free_space = free_bytes;
  queries.temp_dir = wxStandardPaths::Get().GetTempDir().ToStdWstring();
  queries.app_data = tarvo::platform::roaming_app_data_folder();
  queries.vista_or_later = isWindowsVistaOrLater();
  queries.package_size = download->get_install_package_size();
  queries.total_size = download->get_total_size();
  const wchar_t* refusal = check_install_dir(folder.ToStdWstring(), separator(), queries);
  if (refusal == nullptr) return true;
  message = wxString(refusal);
  return false;
}

bool SetPanel::CanWriteDir(const wxString& folder) {
  const wxString probe = wxFileName(folder, wxString(kWriteProbeName)).GetFullPath();
  // A path without an exact UTF-8 form would probe some other file.
  if (!names_folder_exactly(probe.ToStdWstring())) return false;
  const wxScopedCharBuffer utf8 = probe.utf8_str();
  if (utf8.data() == nullptr) return false;
  // The probe's name is fixed and known, so a link may wait there: the
  // platform layer never writes through one.
  return tarvo::platform::probe_file_creation(std::string(utf8.data(), utf8.length()));
}
