/*
 * Tests the CustomEvent types and send_custom_event with a frame whose static table handles all
 * three types. The event is sent to the sender's parent and handled before the call returns. A
 * handler that destroys the frame defers deletion, so the sending page outlives the call.
 */
#include "mainframe/custom_event.h"

#include <memory>

#include <gtest/gtest.h>
#include <wx/frame.h>
#include <wx/panel.h>
#include <wx/weakref.h>

#include "gui_harness.h"

namespace tarvo::gui {
namespace {

// One handled event as the frame saw it; message is "not a CustomEvent" when the event was of
// another class.
struct Received {
  wxEventType type;
  int id;
  wxString message;
};

// A frame that handles the three events in its static event table, as the
// main frame does; the success and close events destroy it.
class EventFrame : public wxFrame {
 public:
  EventFrame() : wxFrame(nullptr, wxID_ANY, "events") {}
  std::vector<Received> received;

 private:
  void Record(wxCommandEvent& event) {
    // Table handlers receive a wxCommandEvent&, so the message is only reachable through a
    // downcast.
    auto* custom = dynamic_cast<CustomEvent*>(&event);
    received.push_back({event.GetEventType(), event.GetId(),
                        custom != nullptr ? custom->GetMessage() : wxString("not a CustomEvent")});
  }
  void OnInstall(wxCommandEvent& event) { Record(event); }
  void OnInstallOk(wxCommandEvent& event) {
    Record(event);
    // Destroy on a top-level frame defers deletion to idle time, so the handler and its sender can
    // return first.
    Destroy();
  }
  void OnCloseApp(wxCommandEvent& event) {
    Record(event);
    Destroy();
  }
  wxDECLARE_EVENT_TABLE();
};

wxBEGIN_EVENT_TABLE(EventFrame, wxFrame)
  EVT_CUSTOM_INSTALL(EventFrame::OnInstall)
  EVT_CUSTOM_INSTALL_OK(EventFrame::OnInstallOk)
  EVT_CUSTOM_CLOSE_APP(EventFrame::OnCloseApp)
wxEND_EVENT_TABLE()

TEST(CustomEventTest, TypesAreDistinctAndCreatedInOrder) {
  EXPECT_LT(static_cast<wxEventType>(EVT_INSTALL), static_cast<wxEventType>(EVT_INSTALL_OK));
  // Strictly increasing values prove both distinctness and creation order.
  EXPECT_LT(static_cast<wxEventType>(EVT_INSTALL_OK), static_cast<wxEventType>(EVT_CLOSE_APP));
}

TEST(CustomEventTest, CloneCarriesTypeIdAndMessage) {
  CustomEvent event(EVT_INSTALL_OK, 42);
  EXPECT_EQ(event.GetMessage(), "");
  event.SetMessage("done");
  event.SetMessage(event.GetMessage());
  const CustomEvent& self = event;
  // Passes the event's own message back, through the non-const and the const getter; "done" must
  // survive both.
  event.SetMessage(self.GetMessage());
  std::unique_ptr<wxEvent> clone(event.Clone());
  auto* copy = dynamic_cast<CustomEvent*>(clone.get());
  ASSERT_NE(copy, nullptr);
  EXPECT_EQ(copy->GetEventType(), static_cast<wxEventType>(EVT_INSTALL_OK));
  EXPECT_EQ(copy->GetId(), 42);
  EXPECT_EQ(copy->GetMessage(), "done");
  EXPECT_TRUE(copy->IsCommandEvent());
  // The class info is wxCommandEvent's, so CustomEvent declares none of its own; dynamic_cast
  // still tells it apart.
  EXPECT_EQ(copy->GetClassInfo(), wxCLASSINFO(wxCommandEvent)) << "no class of its own";
}

TEST(CustomEventTest, SentToTheParentAndHandledBeforeTheSenderGoesOn) {
  auto* frame = new EventFrame();
  auto* page = new wxPanel(frame, 4711);
  send_custom_event(page, EVT_INSTALL);
  // Exactly one record here shows the dispatch is synchronous.
  ASSERT_EQ(frame->received.size(), 1u) << "handled before send_custom_event returned";
  EXPECT_EQ(frame->received[0].type, static_cast<wxEventType>(EVT_INSTALL));
  EXPECT_EQ(frame->received[0].id, 4711);
  // The id is the sending page's 4711, not the frame's.
  EXPECT_EQ(frame->received[0].message, wxString::FromUTF8("安装程序已启动..."));

  // A top-level sender has no parent: nothing is sent.
  send_custom_event(frame, EVT_INSTALL);
  EXPECT_EQ(frame->received.size(), 1u);

  // The success handler destroys the frame; the page lives on until idle time.
  wxWeakRef<wxWindow> page_ref(page);
  send_custom_event(page, EVT_INSTALL_OK);
  // The handler has already called Destroy, yet the page still exists.
  ASSERT_TRUE(page_ref);
  EXPECT_EQ(frame->received.size(), 2u);
  page->Layout();  // the sender may finish its step
  // The result of pump_until is not used; the check below tells whether the deletion happened.
  pump_until([&] { return !page_ref; });
  EXPECT_FALSE(page_ref) << "deleted at idle time";
}

TEST(CustomEventTest, CloseRequestReachesTheFrameForAnyId) {
  auto* frame = new EventFrame();
  wxWeakRef<wxWindow> frame_ref(frame);
  auto* page = new wxPanel(frame, wxID_ANY);
  send_custom_event(page, EVT_CLOSE_APP);
  ASSERT_TRUE(frame_ref);
  EXPECT_EQ(frame->received.size(), 1u);
  // The page's id here is whatever wx generated for wxID_ANY; the close handler still runs.
  EXPECT_EQ(frame->received[0].id, page->GetId());
  pump_until([&] { return !frame_ref; });
  EXPECT_FALSE(frame_ref);
}

}  // namespace
}  // namespace tarvo::gui
