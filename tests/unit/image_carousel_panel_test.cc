/*
 * Tests carousel_cover_rect, which scales an image by the larger of its width and height ratios so
 * that it covers the panel, then centres it.
 */
#include "component/imagecarouselpanel/image_carousel_panel.h"

#include <gtest/gtest.h>

namespace {

TEST(CarouselCoverRect, LargerFactorCoversThePanelCentred) {
  struct Case {
    double cw, ch, bw, bh;
    // For 872x416 over 800x600 the ratios are 1.09 and 0.693. The larger gives 872x654, and (416 -
    // 654) / 2 puts y at -119.
    CoverRect expected;
  } cases[] = {
      {872, 416, 800, 600, {0, -119, 872, 654}},
      {872, 416, 400, 800, {0, -664, 872, 1744}},
      {872, 416, 872, 416, {0, 0, 872, 416}},
      {872, 416, 1744, 416, {-436, 0, 1744, 416}},  // wide: cut left and right
  };
  for (const Case& c : cases) {
    const CoverRect r = carousel_cover_rect(c.cw, c.ch, c.bw, c.bh);
    EXPECT_NEAR(r.x, c.expected.x, 1e-9) << c.bw << "x" << c.bh;
    EXPECT_NEAR(r.y, c.expected.y, 1e-9) << c.bw << "x" << c.bh;
    EXPECT_NEAR(r.width, c.expected.width, 1e-9) << c.bw << "x" << c.bh;
    EXPECT_NEAR(r.height, c.expected.height, 1e-9) << c.bw << "x" << c.bh;
  }
}

}  // namespace
