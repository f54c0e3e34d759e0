#pragma once

#include <wx/frame.h>
#include <wx/string.h>

// The installer's one top-level window. UI thread only.
// (Interface first; the frame itself is being built.)
class MainFrame : public wxFrame {
 public:
  explicit MainFrame(const wxString& title);

  void SetInstallDir(const wxString& folder);
  void AskOverwrite();
  void ShowDowngradeDialog();
  void StartSilently();
  int GetStatus() const;

  // Called by the pages when their parent is a frame.
  void Resize(bool expanded);
  void ShowCloseButton(bool show, bool force);
  void ResetButtonHover();
};
