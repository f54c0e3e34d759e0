/*
 * Tests ImageCarouselPanel. LoadResources reads JSON with a "tickcount" period and a "res" list of
 * img/url entries, and loads each picture from resources. Start runs a repeating timer with that
 * period, and each tick advances the index, wrapping to 0 after the last picture. The panel paints
 * the current picture scaled to cover it, and paints white where a picture failed to load.
 * Malformed text stops loading at the first fault, keeps the entries read so far and logs an
 * error. The fixture builds a borderless frame holding one carousel of the given size, and
 * TearDown destroys that frame.
 */
#include "component/imagecarouselpanel/image_carousel_panel.h"

#include <chrono>
#include <string>

#include <gtest/gtest.h>
#include <wx/frame.h>

#include "component/picture.h"
#include "gui_harness.h"
#include "support/log_capture.h"

namespace tarvo::gui {
namespace {

const Rgb kWhite{255, 255, 255};

// Three entries with a 3000 ms period; the last one has an empty url.
const char* const kThree =
    R"({"tickcount": 3000, "res": [{"img": "carousel_1.png", "url": "http://a/1"},)"
    R"( {"img": "carousel_2.png", "url": "http://a/2"}, {"img": "carousel_3.png", "url": ""}]})";

class CarouselTest : public testing::Test {
 protected:
  void TearDown() override {
    if (frame_ != nullptr) destroy_window(frame_);
  }

  // A carousel filling a borderless window of the size.
  ImageCarouselPanel* Make(const wxSize& size = wxSize(872, 416)) {
    frame_ = new wxFrame(nullptr, wxID_ANY, "carousel", wxPoint(40, 40), size, wxBORDER_NONE);
    carousel_ = new ImageCarouselPanel(frame_, size);
    return carousel_;
  }

  wxFrame* frame_ = nullptr;
  ImageCarouselPanel* carousel_ = nullptr;
};

TEST_F(CarouselTest, LoadingTakesThePicturesInOrderAndThePeriod) {
  Make()->LoadResources(kThree);
  ASSERT_EQ(carousel_->GetItems().size(), 3u);
  EXPECT_EQ(carousel_->GetInterval(), 3000);
  EXPECT_EQ(carousel_->GetItems()[0].url, "http://a/1");
  EXPECT_EQ(carousel_->GetItems()[2].url, "");
  const wxImage second = load_resource_picture("resource/carousel_2.png").ConvertToImage();
  const wxImage loaded = carousel_->GetItems()[1].bitmap.ConvertToImage();
  ASSERT_TRUE(loaded.IsOk());
  EXPECT_EQ(loaded.GetSize(), second.GetSize());
  EXPECT_EQ(pixel(loaded, 300, 200).r, pixel(second, 300, 200).r);
}

// Each case gives the item count and interval left after loading, and whether the resource error
// and assert lines were logged. An unusable tickcount leaves the interval at 1000. A fractional
// one is cut off to 2500 without an error, while 1e12 overflows 32 bits and is rejected. A
// tickcount of 0 or below is stored but logs an assert failure. Entries before a bad element are
// kept, and a missing picture file still counts as an item.
TEST_F(CarouselTest, MalformedTextsStopAtTheFault) {
  struct Case {
    const char* what;
    std::string text;
    std::size_t items;
    int interval;
    bool resource_error;
    bool assert_fail;
  } cases[] = {
      {"empty text (key missing)", "", 0, 1000, true, false},
      {"not JSON", "{tickcount: 5}", 0, 1000, true, false},
      {"comments", "{\"tickcount\": 5 /* ms */}", 0, 1000, true, false},
      {"no tickcount", R"({"res": []})", 0, 1000, true, false},
      {"tickcount as a string", R"({"tickcount": "3000", "res": [{"img": "a.png", "url": ""}]})", 0,
       1000, true, false},
      {"tickcount a word", R"({"tickcount": "fast"})", 0, 1000, true, false},
      {"tickcount true", R"({"tickcount": true, "res": [{"img": "carousel_1.png", "url": ""}]})", 0,
       1000, true, false},
      {"tickcount false", R"({"tickcount": false})", 0, 1000, true, false},
      {"tickcount null", R"({"tickcount": null})", 0, 1000, true, false},
      {"tickcount a list", R"({"tickcount": [3000]})", 0, 1000, true, false},
      {"fraction cut off", R"({"tickcount": 2500.7})", 0, 2500, false, false},
      {"fraction beyond 32 bits", R"({"tickcount": 1e12})", 0, 1000, true, false},
      {"tickcount 0", R"({"tickcount": 0, "res": [{"img": "carousel_1.png", "url": ""}]})", 0, 0,
       false, true},
      {"negative tickcount", R"({"tickcount": -5})", 0, -5, false, true},
      {"no res", R"({"tickcount": 40})", 0, 40, false, false},
      {"empty res", R"({"tickcount": 40, "res": []})", 0, 40, false, false},
      {"res not a list", R"({"tickcount": 40, "res": 7})", 0, 40, true, false},
      {"second element without url",
       R"({"tickcount": 40, "res": [{"img": "carousel_1.png", "url": "u"}, {"img": "carousel_2.png"},)"
       R"( {"img": "carousel_3.png", "url": "u"}]})",
       1, 40, true, false},
      {"element not an object", R"({"tickcount": 40, "res": ["carousel_1.png"]})", 0, 40, true,
       false},
      {"img a number", R"({"tickcount": 40, "res": [{"img": 1, "url": ""}]})", 0, 40, true, false},
      {"missing picture file is kept", R"({"tickcount": 40, "res": [{"img": "no-such.png", "url": ""}]})",
       1, 40, false, false},
  };
  Make();
  for (const Case& c : cases) {
    tarvo::test::LogCapture log;
    // Each case gets a fresh 10 x 10 carousel in the shared frame, destroyed afterwards, so no
    // state carries over between cases. The log capture is per case as well.
    auto* carousel = new ImageCarouselPanel(frame_, wxSize(10, 10));
    carousel->LoadResources(c.text);
    EXPECT_EQ(carousel->GetItems().size(), c.items) << c.what;
    EXPECT_EQ(carousel->GetInterval(), c.interval) << c.what;
    carousel->Destroy();
    EXPECT_EQ(log.contains("[ERROR] carouse resource error\r\n"), c.resource_error) << c.what;
    EXPECT_EQ(log.contains("[ERROR] ASSERT FAIL @ "), c.assert_fail) << c.what;
  }
}

TEST_F(CarouselTest, TicksWalkThroughThePicturesAndStartOver) {
  Make()->LoadResources(
      R"({"tickcount": 40, "res": [{"img": "carousel_1.png", "url": ""},)"
      R"( {"img": "carousel_2.png", "url": ""}, {"img": "carousel_3.png", "url": ""}]})");
  show_and_settle(frame_);
  EXPECT_EQ(carousel_->GetIndex(), 0u);
  EXPECT_FALSE(carousel_->GetTimer().IsRunning()) << "nothing rotates before Start";
  carousel_->Start();
  EXPECT_TRUE(carousel_->GetTimer().IsRunning());
  EXPECT_FALSE(carousel_->GetTimer().IsOneShot());
  EXPECT_EQ(carousel_->GetTimer().GetInterval(), 40);
  // With three pictures and a 40 ms period the index goes 1, 2, then wraps to 0 and goes on to 1.
  for (unsigned expected : {1u, 2u, 0u, 1u}) {
    EXPECT_TRUE(pump_until([&] { return carousel_->GetIndex() == expected; }, 2000)) << expected;
  }
}

TEST_F(CarouselTest, ShowsTheCurrentPictureCoveringThePanel) {
  // A period of 100000 ms keeps the timer from moving during the checks. The second entry names a
  // file that does not exist.
  Make()->LoadResources(
      R"({"tickcount": 100000, "res": [{"img": "carousel_1.png", "url": ""},)"
      R"( {"img": "no-such.png", "url": ""}]})");
  show_and_settle(frame_);
  const wxImage picture = load_resource_picture("resource/carousel_1.png").ConvertToImage();
  wxImage shown = capture(carousel_);
  ASSERT_TRUE(shown.IsOk());
  // Shown and source pixels are compared at the same coordinates, so at the default 872 x 416
  // panel the picture is drawn from the origin, unscaled.
  for (const wxPoint& p : {wxPoint(5, 5), wxPoint(436, 208), wxPoint(800, 400), wxPoint(120, 330)}) {
    EXPECT_TRUE(near(pixel(shown, p.x, p.y), pixel(picture, p.x, p.y), 3)) << p.x << "," << p.y;
  }
  // The next picture did not load: the panel is white in its turn.
  fire_timer(carousel_->GetTimer());
  EXPECT_EQ(carousel_->GetIndex(), 1u);
  shown = capture(carousel_);
  for (const wxPoint& p : {wxPoint(5, 5), wxPoint(436, 208), wxPoint(860, 410)}) {
    EXPECT_TRUE(near(pixel(shown, p.x, p.y), kWhite, 0)) << p.x << "," << p.y;
  }
}

TEST_F(CarouselTest, ScaledPictureKeepsItsCentreAndCoversTheEdges) {
  // 872 x 416 in 300 x 300: scaled by 300 / 416, centred, cut left and right.
  Make(wxSize(300, 300))->LoadResources(
      R"({"tickcount": 100000, "res": [{"img": "carousel_2.png", "url": ""}]})");
  show_and_settle(frame_);
  const wxImage picture = load_resource_picture("resource/carousel_2.png").ConvertToImage();
  const wxImage shown = capture(carousel_);
  ASSERT_TRUE(shown.IsOk());
  // The panel centre (150, 150) must show the picture centre (436, 208); the tolerance of 12
  // allows for scaling.
  EXPECT_TRUE(near(pixel(shown, 150, 150), pixel(picture, 436, 208), 12));
  // s = 300 / 416 ≈ 0.721, so the picture is about 628.8 wide and left ≈ (300 - 628.8) / 2 ≈
  // -164.4. Panel x = 2 then maps back to source x ≈ (2 + 164.4) / 0.721 ≈ 230, and y = 20 maps to
  // source y ≈ 27.
  const double s = 300.0 / 416.0;
  const double left = (300 - 872 * s) / 2;
  for (int x : {2, 60, 240, 297}) {
    const int source_x = static_cast<int>((x - left) / s);
    EXPECT_TRUE(near(pixel(shown, x, 20), pixel(picture, source_x, static_cast<int>(20 / s)), 24))
        << x;
  }
}

TEST_F(CarouselTest, WithoutPicturesTheCarouselStaysWhiteAndOpensNothing) {
  // Empty text loads no items, so a tick leaves the index at 0, and opening the url logs an assert
  // failure.
  Make()->LoadResources("");
  carousel_->Start();
  show_and_settle(frame_);
  fire_timer(carousel_->GetTimer());
  EXPECT_EQ(carousel_->GetIndex(), 0u);
  const wxImage shown = capture(carousel_);
  EXPECT_TRUE(near(pixel(shown, 436, 208), kWhite, 0));
  tarvo::test::LogCapture log;
  wxCommandEvent click;
  carousel_->OpenCurrentUrl(click);
  EXPECT_TRUE(log.contains("[ERROR] ASSERT FAIL @ ")) << log.text();
}

TEST_F(CarouselTest, PeriodBelowOneNeverReachesTheTimer) {
  // A tickcount of 0 is stored, but Start leaves the timer stopped.
  Make()->LoadResources(R"({"tickcount": 0})");
  carousel_->Start();
  EXPECT_FALSE(carousel_->GetTimer().IsRunning());
}

// The period itself is under test here: the second start comes a sixth of
// a period after the first, and the picture must change no sooner than a
// whole period after it (a timer that kept the first start would change it
// five sixths of a period after the second). A busy machine only makes the
// change come later.
TEST_F(CarouselTest, SecondStartRestartsThePeriod) {
  using Clock = std::chrono::steady_clock;
  constexpr std::chrono::milliseconds kPeriod(3000);
  Make()->LoadResources(R"({"tickcount": 3000, "res": [{"img": "carousel_1.png", "url": ""},)"
                        R"( {"img": "carousel_2.png", "url": ""}]})");
  show_and_settle(frame_);
  const auto first = Clock::now();
  carousel_->Start();
  // Waits a sixth of the 3000 ms period, 500 ms, before the second start.
  pump_until([&] { return Clock::now() >= first + kPeriod / 6; });
  ASSERT_EQ(carousel_->GetIndex(), 0u) << "the machine was too slow to start again in time";
  const auto second = Clock::now();
  carousel_->Start();
  ASSERT_TRUE(pump_until([&] { return carousel_->GetIndex() == 1u; }, 20000));
  // The toolkit's timers count whole milliseconds.
  const auto waited = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - second);
  // The change must come at least 2998 ms after the second start; the 2 ms allow for
  // whole-millisecond rounding.
  EXPECT_GE(waited.count(), kPeriod.count() - 2) << "ms from the second start to the change";
}

}  // namespace
}  // namespace tarvo::gui
