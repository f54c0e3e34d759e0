#pragma once

#include <string>

#include <wx/panel.h>

// The progress page. UI thread only.
// (Interface first; the page itself is being built.)
class DownloadPanel : public wxPanel {
 public:
  DownloadPanel(wxWindow* parent, const wxPoint& position, const wxSize& size);

  void StartDownload(const std::string& install_dir, bool default_viewer, bool office_plugin,
                     bool restart_explorer);
  void CancelDownload();
  int GetStatus() const;
};
