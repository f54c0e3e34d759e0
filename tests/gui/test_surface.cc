/*
 * Provides the shared window for control tests. MakeSurface builds a frame and a panel whose paint
 * handler clears to white and then draws the stored background. Settle shows the frame and moves
 * the pointer to its bottom-right corner. CaptureChild cuts a child's area out of a capture of the
 * panel, and TearDown destroys the frame.
 */
#include "test_surface.h"

#include <wx/dcclient.h>

#include "gui_harness.h"

namespace tarvo::gui {

wxBitmap position_pattern(int width, int height) {
  wxImage image(width, height);
  for (int y = 0; y < height; ++y) {
    // For example, pixel (300, 5) gets red 44, green 5 and blue 129, so a captured colour
    // identifies the picture position it came from.
    for (int x = 0; x < width; ++x) image.SetRGB(x, y, x % 256, y % 256, 128 + x / 256);
  }
  return wxBitmap(image);
}

void SurfaceTest::SetUp() {}

void SurfaceTest::TearDown() {
  if (frame_ != nullptr) {
    destroy_window(frame_);
    frame_ = nullptr;
  }
}

void SurfaceTest::MakeSurface(const wxBitmap& background, const wxSize& size) {
  background_ = background;
  frame_ = new wxFrame(nullptr, wxID_ANY, "surface", wxPoint(40, 40), size, wxBORDER_NONE);
  surface_ = new wxPanel(frame_, wxID_ANY, wxPoint(0, 0), size, wxBORDER_NONE);
  surface_->SetBackgroundStyle(wxBG_STYLE_PAINT);
  // The handler clears to white first, so an invalid background leaves a plain white panel. It
  // captures this, so the fixture must outlive the frame, and TearDown destroys the frame for that
  // reason.
  surface_->Bind(wxEVT_PAINT, [this](wxPaintEvent&) {
    wxPaintDC dc(surface_);
    dc.SetBackground(*wxWHITE_BRUSH);
    dc.Clear();
    if (background_.IsOk()) dc.DrawBitmap(background_, 0, 0, false);
  });
}

void SurfaceTest::Settle() {
  show_and_settle(frame_);
  // The pointer starts away from every control.
  mouse_move(frame_, wxPoint(frame_->GetClientSize().GetWidth() - 2,
                             frame_->GetClientSize().GetHeight() - 2));
}

wxImage SurfaceTest::CaptureChild(wxWindow* child) {
  const wxImage whole = capture(surface_);
  // A child's position is relative to the panel, so it indexes the panel capture directly.
  return whole.GetSubImage(wxRect(child->GetPosition(), child->GetSize()));
}

}  // namespace tarvo::gui
