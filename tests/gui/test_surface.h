#pragma once

#include <wx/bitmap.h>
#include <wx/frame.h>
#include <wx/image.h>
#include <wx/panel.h>

#include <gtest/gtest.h>

namespace tarvo::gui {

// A pattern whose every pixel tells where it lies: red = x % 256,
// green = y % 256, blue = 128 + x / 256.
wxBitmap position_pattern(int width, int height);

// A borderless top-level window holding one panel (the controls' parent)
// that paints a background picture at its client origin, as the installer's
// pages do. The window is shown at (40, 40) by Settle() and destroyed with
// the fixture.
class SurfaceTest : public testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  // Builds the window, with `background` painted (white when invalid).
  void MakeSurface(const wxBitmap& background, const wxSize& size = wxSize(700, 300));
  void Settle();
  // The pixels of a child of the panel, read through the panel.
  wxImage CaptureChild(wxWindow* child);

  wxFrame* frame_ = nullptr;
  wxPanel* surface_ = nullptr;
  wxBitmap background_;
};

}  // namespace tarvo::gui
