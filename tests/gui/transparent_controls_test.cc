/*
 * Tests TransparentText, TransparentCheckBox and TransparentHyperlink on SurfaceTest surfaces. A
 * position_pattern background checks that a control paints the owner's picture under it. Other
 * tests cover text colour and line layout, best sizes taken from label metrics, check box toggling
 * and its events, and the hyperlink's underline colour under hover. ink_box locates drawn pixels
 * in a capture, so layout is judged from what is painted. CheckBoxTest builds one box and records
 * the value of every wxEVT_CHECKBOX reaching the panel.
 */
#include <gtest/gtest.h>
#include <wx/dcclient.h>

#include "component/picture.h"
#include "component/transparent_check_box.h"
#include "component/transparent_hyperlink.h"
#include "component/transparent_text.h"
#include "component/ui_font.h"
#include "gui_harness.h"
#include "test_surface.h"

namespace tarvo::gui {
namespace {

const Rgb kWhite{255, 255, 255};

// Measures with the window's current font, so it must be called after SetFont.
wxSize text_size(wxWindow* window, const wxString& text) {
  wxClientDC dc(window);
  dc.SetFont(window->GetFont());
  return dc.GetTextExtent(text);
}

// Rows and columns of an image that hold anything but the given colour.
wxRect ink_box(const wxImage& image, const Rgb& paper, int tolerance = 40) {
  // The bounds start inverted so that the first ink pixel sets them. If right is still -1, nothing
  // was found and the rectangle is empty. The two-point rectangle is inclusive, so its width is
  // right - left + 1.
  int left = image.GetWidth(), right = -1, top = image.GetHeight(), bottom = -1;
  for (int y = 0; y < image.GetHeight(); ++y) {
    for (int x = 0; x < image.GetWidth(); ++x) {
      if (near(pixel(image, x, y), paper, tolerance)) continue;
      left = std::min(left, x);
      right = std::max(right, x);
      top = std::min(top, y);
      bottom = std::max(bottom, y);
    }
  }
  if (right < 0) return wxRect();
  return wxRect(wxPoint(left, top), wxPoint(right, bottom));
}

using TransparentControlsTest = SurfaceTest;

TEST_F(TransparentControlsTest, BackgroundIsTheOwnersPictureUnderTheControl) {
  // The picture is 650 wide, so the control at x 630 and 50 wide reaches past its edge.
  MakeSurface(position_pattern(650, 300));
  auto* inside = new TransparentText(surface_, wxID_ANY, "", background_, wxPoint(40, 30),
                                     wxSize(50, 20));
  auto* outside = new TransparentText(surface_, wxID_ANY, "", background_, wxPoint(630, 10),
                                      wxSize(50, 20));
  auto* no_picture = new TransparentText(surface_, wxID_ANY, "", wxBitmap(), wxPoint(100, 100),
                                         wxSize(50, 20));
  Settle();
  const wxImage image = CaptureChild(inside);
  for (int y = 0; y < 20; y += 3) {
    for (int x = 0; x < 50; x += 7) {
      // Control pixel (x, y) maps to picture point (40 + x, 30 + y), and blue stays 128 because
      // that x is under 256. For example, (7, 3) expects (47, 33, 128).
      const Rgb expected{(40 + x) % 256, 30 + y, 128};
      ASSERT_TRUE(near(pixel(image, x, y), expected, 1)) << x << "," << y;
    }
  }
  // Partly outside the picture: no piece is cut, and painting goes on.
  const wxImage cut_off = CaptureChild(outside);
  // Picture point (635, 15) would be (123, 15, 130). A control not fully inside the picture must
  // not show that piece.
  EXPECT_FALSE(near(pixel(cut_off, 5, 5), Rgb{635 % 256, 15, 130}, 1));
  // A control without a picture shows the panel's plain white, with tolerance 0.
  EXPECT_TRUE(near(pixel(CaptureChild(no_picture), 25, 10), kWhite, 0));
}

TEST_F(TransparentControlsTest, TextIsWhiteUntilSetAndTwoLinesAreLeftAlignedAndCentred) {
  MakeSurface(wxBitmap());
  auto* text = new TransparentText(surface_, wxID_ANY, "Top line\nSecond", wxBitmap(),
                                   wxPoint(20, 20), wxSize(220, 100));
  EXPECT_EQ(text->GetForegroundColour(), *wxWHITE);
  text->SetForegroundColour(*wxBLACK);
  text->SetFont(make_ui_font(12, 400));
  Settle();
  const wxImage image = CaptureChild(text);
  const wxRect ink = ink_box(image, kWhite);
  ASSERT_FALSE(ink.IsEmpty());
  EXPECT_LE(ink.x, 3) << "lines start at the left edge";
  // For example, ink rows 30 to 69 give 30 rows above and 100 - 1 - 69 = 30 below.
  const int above = ink.y, below = 100 - 1 - ink.GetBottom();
  EXPECT_NEAR(above, below, 6) << "the block is centred vertically";
  EXPECT_GT(ink.height, text_size(text, "Top line").GetHeight()) << "two lines, one under the other";
  // The second line starts at the left edge too.
  const wxImage lower = image.GetSubImage(wxRect(0, 50, 220, 50));
  EXPECT_LE(ink_box(lower, kWhite).x, 3);
}

TEST_F(TransparentControlsTest, BestSizesMeasureTheLabel) {
  MakeSurface(wxBitmap());
  const wxBitmap box = load_resource_picture("resource/checkbox_unchecked.png");
  ASSERT_TRUE(box.IsOk());
  auto* text = new TransparentText(surface_, wxID_ANY, "Agreement", wxBitmap());
  auto* check = new TransparentCheckBox(surface_, wxID_ANY, "Option", box, box, wxBitmap());
  auto* bare = new TransparentCheckBox(surface_, wxID_ANY, "Option", wxBitmap(), wxBitmap(),
                                       wxBitmap());
  auto* link = new TransparentHyperlink(surface_, wxID_ANY, "Terms", "", wxBitmap());
  const wxSize t = text_size(text, "Agreement");
  // Padding is 4 by 2 for text. A check box adds 8 to the picture plus text width and 4 to the
  // taller of the two. The link adds 10 by 6 and applies it at construction.
  EXPECT_EQ(text->GetBestSize(), wxSize(t.x + 4, t.y + 2));
  const wxSize c = text_size(check, "Option");
  EXPECT_EQ(check->GetBestSize(),
            wxSize(box.GetWidth() + c.x + 8, std::max(c.y, box.GetHeight()) + 4));
  EXPECT_EQ(bare->GetBestSize(), wxSize(c.x + 8, c.y + 4)) << "a missing picture counts 0";
  const wxSize l = text_size(link, "Terms");
  EXPECT_EQ(link->GetSize(), wxSize(l.x + 10, l.y + 6)) << "the link sizes itself";
  EXPECT_EQ(link->GetMinSize(), wxSize(l.x + 10, l.y + 6));
}

class CheckBoxTest : public SurfaceTest {
 protected:
  void MakeBox(const wxBitmap& unchecked, const wxBitmap& checked) {
    MakeSurface(wxBitmap());
    box_ = new TransparentCheckBox(surface_, wxID_ANY, "Restart Explorer", unchecked, checked,
                                   wxBitmap(), wxPoint(30, 30));
    box_->SetFont(make_ui_font(10, 400));
    box_->SetForegroundColour(wxColour(129, 137, 153));
    // Called after SetFont so the initial size fits the label in the new font.
    box_->SetInitialSize();
    // Every event reaching the panel is recorded and must name the box as its object and id.
    surface_->Bind(wxEVT_CHECKBOX, [this](wxCommandEvent& event) {
      values_.push_back(event.GetInt());
      EXPECT_EQ(event.GetEventObject(), box_);
      EXPECT_EQ(event.GetId(), box_->GetId());
    });
  }
  TransparentCheckBox* box_ = nullptr;
  std::vector<int> values_;
};

TEST_F(CheckBoxTest, ClickTogglesAndSendsTheNewValue) {
  MakeBox(load_resource_picture("resource/checkbox_unchecked.png"),
          load_resource_picture("resource/checkbox_checked.png"));
  Settle();
  // The click at x 6 and the one at x 40 are both expected to toggle.
  click(box_, wxPoint(6, box_->GetClientSize().GetHeight() / 2));
  pump_until([this] { return !values_.empty(); });
  EXPECT_TRUE(box_->m_checked);
  EXPECT_EQ(values_, std::vector<int>{1});
  click(box_, wxPoint(40, box_->GetClientSize().GetHeight() / 2));
  pump_until([this] { return values_.size() > 1; });
  EXPECT_FALSE(box_->m_checked);
  EXPECT_EQ(values_, (std::vector<int>{1, 0}));
}

TEST_F(CheckBoxTest, SetValueSendsOnlyOnChange) {
  MakeBox(load_resource_picture("resource/checkbox_unchecked.png"),
          load_resource_picture("resource/checkbox_checked.png"));
  // No pumping happens between calls, so the events must be sent during SetValue itself. A value
  // the box already has sends nothing.
  box_->SetValue(false);
  EXPECT_TRUE(values_.empty()) << "the state it already has";
  box_->SetValue(true);
  box_->SetValue(true);
  EXPECT_EQ(values_, std::vector<int>{1});
  box_->SetValue(false);
  EXPECT_EQ(values_, (std::vector<int>{1, 0}));
}

TEST_F(CheckBoxTest, BoxAndLabelAreDrawnAndMissingPicturesDrawNothing) {
  MakeBox(load_resource_picture("resource/checkbox_unchecked.png"),
          load_resource_picture("resource/checkbox_checked.png"));
  Settle();
  const wxRect ink = ink_box(CaptureChild(box_), kWhite, 20);
  // The label is expected to start 6 pixels after the unchecked picture.
  const int label_x = box_->m_uncheckedBitmap.GetWidth() + 6;
  EXPECT_LE(ink.x, 1) << "the box at x = 0";
  EXPECT_GT(ink.GetRight(), label_x + 20) << "the label after the box";
  // With the unchecked picture removed, the capture must be pure white, so the label is not drawn
  // either.
  box_->m_uncheckedBitmap = wxBitmap();
  box_->Refresh();
  EXPECT_TRUE(ink_box(CaptureChild(box_), kWhite, 0).IsEmpty()) << "no box, no label";
}

TEST_F(TransparentControlsTest, HyperlinkUnderlineTakesTheHoverColourAndAnEmptyAddressDoesNothing) {
  MakeSurface(wxBitmap());
  auto* link = new TransparentHyperlink(surface_, wxID_ANY, "Privacy policy", "", wxBitmap(),
                                        wxPoint(30, 30));
  // A new link defaults to blue.
  EXPECT_EQ(link->GetForegroundColour(), wxColour(0, 0, 255));
  link->SetForegroundColour(wxColour(129, 137, 153));
  Settle();
  const wxSize text = text_size(link, "Privacy policy");
  // Text is centred vertically, so its bottom, where the underline lies, is the top margin plus
  // the text height. With a height of text.y + 6 that row is 3 + text.y.
  const int underline = (link->GetClientSize().GetHeight() - text.y) / 2 + text.y;
  EXPECT_TRUE(near(pixel(CaptureChild(link), text.x / 2, underline), Rgb{129, 137, 153}, 10));

  mouse_move(link, wxPoint(text.x / 2, 4));
  ASSERT_TRUE(pump_until([&] { return link->m_hover; }));
  // While hovered, the underline turns to the default blue.
  EXPECT_TRUE(near(pixel(CaptureChild(link), text.x / 2, underline), Rgb{0, 0, 255}, 10));
  mouse_down();  // an empty address: nothing is opened, nothing happens
  mouse_up();
  // Moving off the link must clear its hover state.
  mouse_move(frame_, wxPoint(600, 250));
  EXPECT_TRUE(pump_until([&] { return !link->m_hover; }));
}

}  // namespace
}  // namespace tarvo::gui
