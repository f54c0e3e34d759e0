/*
 * Defines the three event types and the command event that carries a text message.
 * send_custom_event builds one with the sender's id and hands it straight to the parent's handler,
 * so the frame acts on the page's decision before the sender's call returns.
 */
#include "mainframe/custom_event.h"

#include <wx/window.h>

// One translation unit defines all three, so their creation order is the
// order of these lines.
wxDEFINE_EVENT(EVT_INSTALL, CustomEvent);
wxDEFINE_EVENT(EVT_INSTALL_OK, CustomEvent);
wxDEFINE_EVENT(EVT_CLOSE_APP, CustomEvent);

CustomEvent::CustomEvent(wxEventType type, int id) : wxCommandEvent(type, id) {}

CustomEvent::CustomEvent(const CustomEvent& other)
    : wxCommandEvent(other), m_message(other.m_message) {}

CustomEvent::~CustomEvent() = default;

wxEvent* CustomEvent::Clone() const { return new CustomEvent(*this); }

void CustomEvent::SetMessage(const wxString& message) {
  // Skips the copy when the argument is this event's own message.
  if (&message != &m_message) m_message = message;
}

wxString CustomEvent::GetMessage() const { return m_message; }

void send_custom_event(wxWindow* sender, wxEventType type) {
  if (sender == nullptr) return;
  CustomEvent event(type, sender->GetId());
  event.SetMessage(wxString::FromUTF8("安装程序已启动..."));
  wxWindow* parent = sender->GetParent();
  if (parent == nullptr) return;
  // Handled before returning, unlike a posted event.
  parent->GetEventHandler()->ProcessEvent(event);
}
