#pragma once

#include <wx/event.h>
#include <wx/string.h>

class wxWindow;

// A command event with a text message. The pages send it to the main frame
// for the three decisions that end their part of the flow. It registers no
// run-time class of its own: the toolkit sees a wxCommandEvent.
// UI thread only.
class CustomEvent : public wxCommandEvent {
 public:
  CustomEvent(wxEventType type, int id);
  CustomEvent(const CustomEvent& other);
  ~CustomEvent() override;

  // Owned by the caller; the toolkit clones events it queues.
  wxEvent* Clone() const override;

  void SetMessage(const wxString& message);
  wxString GetMessage() const;

 private:
  wxString m_message;
};

// Created at static initialisation in this order. The frame matches them
// for any window id in its event table and takes them as command events.
wxDECLARE_EVENT(EVT_INSTALL, CustomEvent);     // the user asked to install
wxDECLARE_EVENT(EVT_INSTALL_OK, CustomEvent);  // the package exited with 0
wxDECLARE_EVENT(EVT_CLOSE_APP, CustomEvent);   // the installer may close

// What every sender does: a CustomEvent of the type with the sender's id
// and the message "安装程序已启动...", processed at once by the parent's event
// handler; nothing without a parent. Returns after the handler has run.
void send_custom_event(wxWindow* sender, wxEventType type);

// Static event-table entries for the three types, any id, command handlers.
#define EVT_CUSTOM_INSTALL(func) \
  wx__DECLARE_EVT2(EVT_INSTALL, wxID_ANY, wxID_ANY, wxCommandEventHandler(func))
#define EVT_CUSTOM_INSTALL_OK(func) \
  wx__DECLARE_EVT2(EVT_INSTALL_OK, wxID_ANY, wxID_ANY, wxCommandEventHandler(func))
#define EVT_CUSTOM_CLOSE_APP(func) \
  wx__DECLARE_EVT2(EVT_CLOSE_APP, wxID_ANY, wxID_ANY, wxCommandEventHandler(func))
