#pragma once

#include <wx/bitmap.h>
#include <wx/frame.h>
#include <wx/string.h>
#include <wx/timer.h>

#include "base/foundation/thread_checker.h"
#include "mainframe/page_host.h"

class wxDialog;
class CommonDialog;
class DownloadPanel;
class FinishPanel;
class SetPanel;
class TransparentBitmapButton;

// Window ids of the frame; the progress page's timers use 6003 and 6004.
enum MainFrameId : int {
  ID_MAIN_TIMER = 6000,
  ID_CLOSE_BUTTON = 6001,
  ID_MINIMIZE_BUTTON = 6002,
  ID_SILENT_WATCH_TIMER = 6005,
};

// The installer's one top-level window: borderless, rounded, 880 x 532
// (568 while the set-up page shows its options), painted from
// "resource/background.png", holding the set-up, progress and finish pages
// in one sizer with only one shown. It switches pages when the install
// starts, asks the quit, overwrite and downgrade questions, takes the pages'
// custom events and sends the "start", "installing", "installok",
// "manual_close" and "degrade_close" analytics events.
//
// The application creates it; the toolkit owns and deletes it (Destroy).
// UI thread only. The system's close commands are refused: the close
// button's question and the flow's own ends are the only ways out.
class MainFrame : public wxFrame, public PageHost {
 public:
  // Builds the pages, centres, shows and raises the window and sends the
  // "start" event (a blocking request).
  explicit MainFrame(const wxString& title);
  ~MainFrame() override;

  // The installed client's folder, for the set-up page to show and check.
  void SetInstallDir(const wxString& folder);
  // An installed client of an equal or older version: OK installs over it,
  // anything else destroys the window.
  void AskOverwrite();
  // A newer client is installed: the notice, "degrade_close", Destroy.
  void ShowDowngradeDialog();
  // Silent fresh install: the window hides and the install starts. Nobody
  // can close a hidden window, so a failed download or install (state 2 or
  // 5, which never change again) ends the program with that state.
  void StartSilently();
  // The installer state through the progress page; 0 without it.
  int GetStatus() const;
  // A stop asked for from outside (a signal): the end of a confirmed quit
  // without the question and without an analytics event. The caller makes
  // sure that no package runs and no modal dialog is open.
  void CloseOnStopRequest();

  // The pages' host; the frame calls them too.
  void Resize(bool expanded) override;
  void ShowCloseButton(bool show, bool force) override;
  // Posts an enter and a leave event to the minimise button: it ends in
  // its normal look. The frame calls it when the progress page comes up.
  void ResetButtonHover();

  // While the quit question is open its modal loop runs on this frame's
  // stack, so a destruction asked for meanwhile (the install may finish
  // inside that loop) ends the question first and is carried out once
  // ConfirmExit has returned.
  bool Destroy() override;
  // Showing the frame maps its children anew, pages over the buttons; the
  // two buttons are raised again so that they keep taking their clicks.
  // The frame is presented too, so that it is on screen after every show,
  // with or without a window manager.
  bool Show(bool show = true) override;

 private:
  void OnPaint(wxPaintEvent& event);
  void OnInstall(wxCommandEvent& event);
  void OnInstallOk(wxCommandEvent& event);
  void OnCloseApp(wxCommandEvent& event);
  void OnMinimize(wxCommandEvent& event);
  void ConfirmExit(wxCommandEvent& event);
  void OnForceClose(wxCommandEvent& event);
  void OnClose(wxCloseEvent& event);
  void OnIconize(wxIconizeEvent& event);
  void OnMouseDown(wxMouseEvent& event);
  void OnMouseUp(wxMouseEvent& event);
  void OnMouseMove(wxMouseEvent& event);
  void OnTimer(wxTimerEvent& event);
  void OnSilentWatch(wxTimerEvent& event);

  void ApplyShape();
  // Puts the shown window on screen, painted, before the event loop runs.
  void PaintNow();
  void RaiseCornerButtons();
  TransparentBitmapButton* MakeCornerButton(wxWindowID id, const char* normal, const char* hover,
                                            const wxPoint& position);

  wxWindow* m_dragWindow = nullptr;
  wxPoint m_lastDragPoint{0, 0};
  bool m_dragging = false;
  TransparentBitmapButton* m_minimizeButton = nullptr;
  TransparentBitmapButton* m_closeButton = nullptr;
  SetPanel* m_setPanel = nullptr;
  DownloadPanel* m_downloadPanel = nullptr;
  FinishPanel* m_finishPanel = nullptr;
  wxBitmap m_bgBitmap;
  wxTimer m_timer;
  wxTimer m_silentWatch;

  CommonDialog* m_exitDialog = nullptr;  // the open quit question, on ConfirmExit's stack
  bool m_destroyPending = false;
  bool m_painted = false;  // set by the frame's paint handler
  tarvo::skorvel::base::foundation::ThreadChecker m_uiThread;

  wxDECLARE_EVENT_TABLE();
};
