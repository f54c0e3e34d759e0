#pragma once

#include <string>

#include <wx/bitmap.h>
#include <wx/panel.h>

#include "base/foundation/thread_checker.h"

class TransparentBitmapButton;
class TransparentCheckBox;
class TransparentText;
class wxBoxSizer;

// The set-up page: logo and offered version, the install folder with a
// browse button and a red message line, the install button, the agreement
// line, and a customise toggle that opens a row of two options (Office
// plug-in, Explorer restart); the default-viewer option stands left of the
// toggle on 64-bit systems. The install button is enabled only while the
// folder passes the install-folder rules; a click on it sends EVT_INSTALL
// to the parent, which then reads the folder and the options from here.
//
// Created once by the main frame over its whole client area and destroyed
// with it; the frame binds its drag handlers to the page. UI thread only,
// including the folder rules, which block it for their file-system calls.
class SetPanel : public wxPanel {
 public:
  // `background` is the parent's picture, drawn at its client origin; the
  // page and its controls show the piece of it that they cover.
  SetPanel(wxWindow* parent, const wxBitmap& background, const wxPoint& position, const wxSize& size);
  ~SetPanel() override;

  // Normalises the folder, shows it and validates it again.
  void SetInstallDir(const wxString& folder);
  // The folder shown, as UTF-8; empty when it has no UTF-8 form.
  std::string GetInstallDir() const;
  // Whether the folder shown passed the install-folder rules (the install
  // button is enabled).
  bool IsInstallDirAccepted() const;
  // Runs the rules again on the folder shown, now that the sizes may be
  // known, and shows the outcome as SetInstallDir does. A folder without a
  // UTF-8 form is refused as invalid. On refusal `reason` gets the message
  // shown; otherwise it is left untouched.
  bool RecheckInstallDir(wxString& reason);
  bool IsDefaultViewerChecked() const;
  bool IsOfficePluginChecked() const;
  bool IsRestartExplorerChecked() const;
  void SetDefaultViewerChecked(bool checked);

  // The message line shows `message`; the install button is enabled, with
  // its normal picture, exactly when `ok`.
  void SetInstallState(bool ok, const wxString& message);

  // The install-folder rules over this machine's paths (see
  // install_dir_rules.h). They use none of the page's state.
  static wxString NormalizeInstallDir(const wxString& folder);
  // True when the install may start; else `message` holds the reason and
  // is left untouched otherwise. Sizes come from DownloadConfig afresh.
  static bool ValidateInstallDir(const wxString& folder, wxString& message);
  // True when a probe file could be created (and is deleted again) in the
  // folder; a link at the probe's name is removed, never written through
  // (tarvo::platform::probe_file_creation). Silent: nothing is logged.
  static bool CanWriteDir(const wxString& folder);

  // The page's controls, for the window's tests.
  TransparentBitmapButton* PathField() const { return m_pathButton; }
  TransparentBitmapButton* VersionBadge() const { return m_versionBadge; }
  TransparentText* TipText() const { return m_tipText; }
  TransparentBitmapButton* InstallButton() const { return m_installButton; }
  TransparentBitmapButton* CustomizeButton() const { return m_customizeButton; }
  TransparentCheckBox* ViewerCheckBox() const { return m_checkboxViewer; }
  TransparentCheckBox* OfficeCheckBox() const { return m_checkboxOffice; }
  TransparentCheckBox* ExplorerCheckBox() const { return m_checkboxExplorer; }
  bool IsExpanded() const { return m_expanded; }

 private:
  void BuildLayout(wxWindow* logo, wxWindow* logo_text, wxWindow* agreement, wxWindow* link);

  void OnBrowse(wxCommandEvent& event);
  void OnInstallClick(wxCommandEvent& event);
  void OnCustomize(wxCommandEvent& event);
  void OnPaint(wxPaintEvent& event);

  wxBitmap m_bgBitmap;
  TransparentBitmapButton* m_pathButton = nullptr;  // its label is the install folder
  TransparentText* m_tipText = nullptr;
  TransparentBitmapButton* m_installButton = nullptr;
  TransparentBitmapButton* m_customizeButton = nullptr;
  wxBoxSizer* m_bottomSizer = nullptr;  // toggle row, then the option row
  wxBoxSizer* m_optionSizer = nullptr;  // Office and Explorer options
  TransparentCheckBox* m_checkboxViewer = nullptr;
  TransparentCheckBox* m_checkboxOffice = nullptr;
  TransparentCheckBox* m_checkboxExplorer = nullptr;
  TransparentBitmapButton* m_versionBadge = nullptr;
  bool m_expanded = false;
  tarvo::skorvel::base::foundation::ThreadChecker m_uiThread;
};
