#pragma once

#include <string>

#include <wx/panel.h>

// The finish page (the install flow never shows it). UI thread only.
// (Interface first; the page itself is being built.)
class FinishPanel : public wxPanel {
 public:
  explicit FinishPanel(wxWindow* parent);

  void SetInstallDir(const std::string& install_dir);
  void StartTimer();
};
