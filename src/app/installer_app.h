#pragma once

#include <wx/app.h>
#include <wx/timer.h>
#include <wx/weakref.h>

class MainFrame;

// The application object: opens the log, brings the services up in order,
// creates the window and decides between fresh install, overwrite and
// downgrade refusal; after the event loop the installer state becomes the
// exit code. UI thread only.
class TarvoSkorvelInstallApp : public wxApp {
 public:
  bool OnInit() override;
  int OnRun() override;
  int OnExit() override;

 private:
  // Stops what start-up has started so far, in the order of OnExit, and
  // returns false for OnInit to hand back (exit code -1).
  bool EndStartupEarly();
  void StopServices();

  // A stop signal (SIGTERM, SIGINT, SIGHUP) ends the run as a confirmed
  // quit would, with the installer state as exit code; a running package
  // is waited for. Polled on a timer, which also fires inside modal loops.
  void OnStopWatch(wxTimerEvent& event);
  // True once nothing is left for the stop to do here.
  bool CarryOutStop();

  MainFrame* frame = nullptr;
  bool m_curlInitialized = false;
  wxWeakRef<MainFrame> m_liveFrame;  // null once the toolkit has deleted the frame
  wxTimer m_stopWatch;
  bool m_stopLogged = false;
  bool m_waitLogged = false;
};

// Name of this run's program log: program folder, start second, "_log.log".
std::string program_log_path(long long start_second);
