/*
 * Tests a horizontal gauge control and its fill-width helper by drawing it on a test surface and
 * reading back captured pixels. Each fixture test builds a fresh gauge through MakeGauge, changes
 * its range and value, and then either counts fill columns on the middle row or samples single
 * pixels against the track and gradient colours. The paint counter set up in MakeGauge is what
 * lets the repaint test tell whether a change scheduled a redraw.
 */
#include "component/custom_gauge.h"

#include <gtest/gtest.h>

#include "gui_harness.h"
#include "test_surface.h"

namespace tarvo::gui {
namespace {

// Colours the tests compare against: the empty track, then the left and right ends of the fill
// gradient.
const Rgb kTrack{230, 245, 255};
const Rgb kStart{113, 230, 254};
const Rgb kEnd{0, 149, 255};

class CustomGaugeTest : public SurfaceTest {
 protected:
  void MakeGauge(int range, const wxSize& size = wxSize(684, 8)) {
    // The white background shows through past the rounded ends, so corner pixels can be told apart
    // from the track.
    MakeSurface(wxBitmap());
    gauge_ = new CustomGauge(surface_, wxID_ANY, range, wxPoint(8, 8), size);
    gauge_->SetBackgroundColour(*wxWHITE);
    // Skip lets the gauge's own paint handler still run after the counter is bumped.
    gauge_->Bind(wxEVT_PAINT, [this](wxPaintEvent& event) {
      ++paints_;
      event.Skip();
    });
    Settle();
  }

  // Columns of the middle row that show the fill rather than the track.
  int FillPixels() {
    const wxImage image = CaptureChild(gauge_);
    const int row = image.GetHeight() / 2;
    int filled = 0;
    for (int x = 0; x < image.GetWidth(); ++x) {
      // Any pixel more than 12 away from the track colour counts as fill, so gradient and
      // antialiased edge columns are included.
      if (!near(pixel(image, x, row), kTrack, 12)) ++filled;
    }
    return filled;
  }

  CustomGauge* gauge_ = nullptr;
  int paints_ = 0;
};

// Width comes from value over range, truncated toward zero: 37 of 100 on 684 gives 253.08, so 253.
// A range of 0 or below gives no fill.
TEST(GaugeFillWidth, FractionFirstThenWidthTruncated) {
  struct Case {
    int value, range, width, fill;
  } cases[] = {
      {1, 100, 684, 6},        {37, 100, 684, 253},   {100, 100, 684, 684},
      {1000, 1000000, 684, 0}, {0, 100, 684, 0},      {5, 0, 684, 0},
      {5, -3, 684, 0},         {999999, 1000000, 684, 683},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(gauge_fill_width(c.value, c.range, c.width), c.fill)
        << c.value << " of " << c.range << " on " << c.width;
  }
}

TEST_F(CustomGaugeTest, FillWidthReadFromPixels) {
  MakeGauge(100);
  EXPECT_EQ(FillPixels(), 0) << "a new gauge shows the track only";
  struct Case {
    int range, value, stored, fill;
  } cases[] = {
      {100, 1, 1, 6},         {100, 37, 37, 253}, {100, 100, 100, 684}, {100, -5, 0, 0},
      {100, 101, 100, 684},   {1000000, 1000, 1000, 0},                 {1000000, 500000, 500000, 342},
  };
  for (const Case& c : cases) {
    // SetValue clamps into 0..range, so -5 is stored as 0 and 101 as 100.
    gauge_->SetRange(c.range);
    gauge_->SetValue(c.value);
    EXPECT_EQ(gauge_->GetValue(), c.stored) << c.value << " of " << c.range;
    EXPECT_EQ(FillPixels(), c.fill) << c.value << " of " << c.range;
    // Resetting to 0 keeps the next case's SetRange from clamping a value left over from this
    // case.
    gauge_->SetValue(0);
  }
}

TEST_F(CustomGaugeTest, GradientSpansExactlyTheFilledPart) {
  // A range equal to the width makes each value one pixel of fill.
  MakeGauge(684);
  for (int fill : {20, 253}) {
    gauge_->SetValue(fill);
    const wxImage image = CaptureChild(gauge_);
    const int row = 4;
    EXPECT_TRUE(near(pixel(image, 1, row), kStart, 14)) << "left end of a fill of " << fill;
    // Antialiasing of the rounded end mixes in a little of the track.
    EXPECT_TRUE(near(pixel(image, fill - 1, row), kEnd, 20)) << "right end of a fill of " << fill;
    EXPECT_TRUE(near(pixel(image, fill + 1, row), kTrack, 4)) << "past a fill of " << fill;
  }
}

TEST_F(CustomGaugeTest, InvalidRangesAreIgnoredAndLowerRangesClampTheValue) {
  MakeGauge(100);
  gauge_->SetValue(40);
  gauge_->SetRange(0);
  gauge_->SetRange(-1);
  EXPECT_EQ(gauge_->GetRange(), 100);
  EXPECT_EQ(gauge_->GetValue(), 40);
  // A valid range below the current value pulls the value down to it, so 30 of 30 fills all 684
  // columns.
  gauge_->SetRange(30);
  EXPECT_EQ(gauge_->GetValue(), 30);
  EXPECT_EQ(FillPixels(), 684) << "a range below the value makes the bar full";
}

// The surface's corner, away from the gauge, marks the next frame drawn:
// a repaint the gauge asked for is done by then.
TEST_F(CustomGaugeTest, RepaintsOnChangeAndNotWithoutOne) {
  MakeGauge(100);
  int before = paints_;
  gauge_->SetValue(10);
  EXPECT_TRUE(pump_until([&] { return paints_ > before; })) << "a change repaints";
  next_frame_drawn(surface_);
  before = paints_;
  gauge_->SetValue(10);
  gauge_->SetRange(100);
  next_frame_drawn(surface_);
  // Setting the value and range they already hold schedules no paint.
  EXPECT_EQ(paints_, before) << "the same value and range again";
  gauge_->SetValue(11);
  EXPECT_TRUE(pump_until([&] { return paints_ > before; })) << "a change repaints";
}

TEST_F(CustomGaugeTest, ConstructedWithRangeZeroDrawsTheTrackAlone) {
  MakeGauge(0);
  gauge_->SetValue(5);
  EXPECT_EQ(gauge_->GetValue(), 0);
  EXPECT_EQ(FillPixels(), 0);
  const wxImage image = CaptureChild(gauge_);
  EXPECT_TRUE(near(pixel(image, 300, 4), kTrack, 4));
}

TEST_F(CustomGaugeTest, MinimumSizeAndRoundedEnds) {
  MakeGauge(100, wxSize(684, 9));
  // The minimum size stays 200 by 8 whatever size the gauge was built with.
  EXPECT_EQ(gauge_->GetMinSize(), wxSize(200, 8));
  const wxImage image = CaptureChild(gauge_);
  // Radius 4 on a 9-pixel track: the corner pixel shows the white owner.
  EXPECT_TRUE(near(pixel(image, 0, 0), Rgb{255, 255, 255}, 20));
  EXPECT_TRUE(near(pixel(image, 342, 0), kTrack, 4));
}

}  // namespace
}  // namespace tarvo::gui
