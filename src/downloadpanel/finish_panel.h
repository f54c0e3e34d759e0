#pragma once

#include <string>

#include <wx/panel.h>
#include <wx/timer.h>

#include "base/foundation/thread_checker.h"

// The installed client's command line: its executable (install folder,
// separator, the configuration's "name") in double quotes, then
// " --installer " and the decoded parameter blob as it is. Pure.
std::string build_client_command_line(const std::string& install_dir, char separator,
                                      const std::string& client_name,
                                      const std::string& decoded_params);

// The finish page: a white page with one centred picture. Once armed it
// waits five seconds, starts the installed client with the desktop user's
// normal rights, passing on the installer's parameter blob, and asks its
// parent to close (EVT_CLOSE_APP). The install flow never shows or arms it.
// UI thread only; owned by its parent.
class FinishPanel : public wxPanel {
 public:
  explicit FinishPanel(wxWindow* parent);
  ~FinishPanel() override;

  // The installed client's folder (UTF-8).
  void SetInstallDir(const std::string& install_dir);
  // Arms the five-second delay.
  void StartTimer();
  const wxTimer& GetTimer() const { return m_timer; }

  void OnTimer(wxTimerEvent& event);
  void OnPaint(wxPaintEvent& event);

 private:
  std::string m_installDir;
  wxTimer m_timer;
  tarvo::skorvel::base::foundation::ThreadChecker m_uiThread;
};
