#pragma once

#include <string>

#include <wx/bitmap.h>
#include <wx/panel.h>

// The set-up page. UI thread only.
// (Interface first; the page itself is being built.)
class SetPanel : public wxPanel {
 public:
  SetPanel(wxWindow* parent, const wxBitmap& background, const wxPoint& position, const wxSize& size);

  void SetInstallDir(const wxString& folder);
  std::string GetInstallDir() const;  // UTF-8
  bool IsDefaultViewerChecked() const;
  bool IsOfficePluginChecked() const;
  bool IsRestartExplorerChecked() const;
  void SetDefaultViewerChecked(bool checked);
};
