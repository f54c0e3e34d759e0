/*
 * Drives TransparentBitmapButton controls on the SurfaceTest panel with real mouse input and pixel
 * captures. The tests check the click event, the creation size, picture stretching and the hover
 * swap, label placement by alignment, the choice of label font, ellipsis shortening with its
 * tooltip, and the empty label rectangle. MakeButton creates a white surface only on first use, so
 * several buttons share one frame. LabelOfWidth finds labels of exact pixel widths so the
 * truncation limit can be tested at 181 versus 182 pixels. The tests read the button's members
 * directly.
 */
#include "component/transparent_bitmap_button.h"

#include <optional>

#include <gtest/gtest.h>
#include <wx/dcclient.h>

#include "component/ui_font.h"
#include "gui_harness.h"
#include "test_surface.h"

namespace tarvo::gui {
namespace {

// A single-colour bitmap, used where only the fill colour matters.
wxBitmap solid(int w, int h, const wxColour& colour) {
  wxImage image(w, h);
  image.SetRGB(wxRect(0, 0, w, h), colour.Red(), colour.Green(), colour.Blue());
  return wxBitmap(image);
}

const Rgb kRed{220, 30, 30};
const Rgb kGreen{30, 200, 60};

class BitmapButtonTest : public SurfaceTest {
 protected:
  TransparentBitmapButton* MakeButton(const wxBitmap& normal, const wxBitmap& hover,
                                      const wxString& label, const wxSize& size,
                                      const wxPoint& pos = wxPoint(40, 40)) {
    // The first button creates a white surface; later buttons join the same panel.
    if (frame_ == nullptr) MakeSurface(wxBitmap());
    // The first picture argument is always empty here, and the normal and hover pictures follow
    // it.
    return new TransparentBitmapButton(surface_, wxID_ANY, wxBitmap(), normal, hover, label, pos,
                                       size);
  }

  // The DC takes the given font, so the result does not depend on the window's own font.
  int TextWidth(wxWindow* window, const wxFont& font, const wxString& text) {
    wxClientDC dc(window);
    dc.SetFont(font);
    return dc.GetTextExtent(text).GetWidth();
  }

  // A label that measures exactly `width` pixels in the font, built from
  // path-like characters; none when the font's metrics leave no such label.
  std::optional<wxString> LabelOfWidth(wxWindow* window, const wxFont& font, int width) {
    // The pieces have different widths, so mixing them gives fine steps in total width.
    const wxString pieces[] = {"a", "i", "l", "m", "/", "e", "1", "T", "w", "."};
    wxString base = "/home/user/";
    while (TextWidth(window, font, base + "mmmm") < width) base += "m";
    // Each try appends pieces until the width is reached or passed and returns on an exact match.
    // On a miss it drops one base character and tries a different piece order. It gives up after
    // 200 tries or when the base falls under four characters.
    for (int tries = 0; tries < 200; ++tries) {
      wxString text = base;
      for (int k = 0; TextWidth(window, font, text) < width && k < 100; ++k) {
        // Because 7 and 10 share no factor, the sequence visits all ten pieces. With tries 0 the
        // order starts a, T, /, i, w.
        text += pieces[(k * 7 + tries) % 10];
      }
      if (TextWidth(window, font, text) == width) return text;
      base = base.Left(base.length() - 1);
      if (base.length() < 4) break;
    }
    return std::nullopt;
  }
};

TEST_F(BitmapButtonTest, PressSendsExactlyOneButtonEvent) {
  auto* button = MakeButton(solid(30, 20, *wxRED), wxBitmap(), "", wxSize(60, 30));
  int events = 0;
  wxObject* object = nullptr;
  int id = 0;
  // A handler on the parent: the event travels up as a command event.
  surface_->Bind(wxEVT_BUTTON, [&](wxCommandEvent& event) {
    ++events;
    object = event.GetEventObject();
    id = event.GetId();
  });
  Settle();
  mouse_move(button, wxPoint(30, 15));
  mouse_down();
  // Waits until the handler has run once, so a second event sent on the press would also be
  // counted.
  pump_until([&] { return events > 0; });
  EXPECT_EQ(events, 1) << "the click fires on press";
  mouse_up();
  EXPECT_EQ(events, 1) << "the release sends nothing";
  EXPECT_EQ(object, button);
  EXPECT_EQ(id, button->GetId());
}

// A -1 in either dimension makes the button take the picture's 30 x 20. Only a size given in both
// dimensions is kept as is, and no picture with -1, -1 gives 0 x 0.
TEST_F(BitmapButtonTest, CreationSizeFollowsThePictureUnlessBothDimensionsAreGiven) {
  const wxBitmap picture = solid(30, 20, *wxRED);
  EXPECT_EQ(MakeButton(picture, wxBitmap(), "", wxSize(-1, 60))->GetSize(), wxSize(30, 20));
  EXPECT_EQ(MakeButton(picture, wxBitmap(), "", wxSize(50, -1))->GetSize(), wxSize(30, 20));
  EXPECT_EQ(MakeButton(picture, wxBitmap(), "", wxSize(70, 44))->GetSize(), wxSize(70, 44));
  auto* empty = MakeButton(wxBitmap(), wxBitmap(), "", wxSize(-1, -1));
  EXPECT_EQ(empty->GetSize(), wxSize(0, 0));
  Settle();  // a 0 x 0 button paints without complaint
}

TEST_F(BitmapButtonTest, PictureIsScaledToTheControlAndHoverPictureShowsWhileHovered) {
  // Both pictures are 10 x 10 in an 80 x 30 control, so red at (78, 28) shows the picture
  // stretched to the full control.
  auto* both = MakeButton(solid(10, 10, wxColour(220, 30, 30)), solid(10, 10, wxColour(30, 200, 60)),
                          "", wxSize(80, 30), wxPoint(40, 40));
  auto* no_hover = MakeButton(solid(10, 10, wxColour(220, 30, 30)), wxBitmap(), "",
                              wxSize(80, 30), wxPoint(40, 120));
  Settle();
  wxImage image = CaptureChild(both);
  EXPECT_TRUE(near(pixel(image, 1, 1), kRed));
  EXPECT_TRUE(near(pixel(image, 78, 28), kRed)) << "the picture covers the whole control";

  mouse_move(both, wxPoint(40, 15));
  ASSERT_TRUE(pump_until([&] { return both->m_hover; }));
  EXPECT_TRUE(near(pixel(CaptureChild(both), 40, 15), kGreen));

  mouse_move(no_hover, wxPoint(40, 15));
  ASSERT_TRUE(pump_until([&] { return no_hover->m_hover; }));
  // Hovering the second button must clear the first one's hover state.
  EXPECT_FALSE(both->m_hover);
  EXPECT_TRUE(near(pixel(CaptureChild(no_hover), 40, 15), kRed))
      << "without a hover picture the normal one stays";
}

// The width 301 is odd, so centring shows the integer rounding. With a text of 30 pixels, for
// example, the expected x is (301 - 30) / 2 = 135. The unknown alignment 7 is expected at x 0, and
// left alignment uses the offset when it is nonzero and 8 otherwise.
TEST_F(BitmapButtonTest, LabelPositionFollowsAlignment) {
  MakeSurface(wxBitmap());
  const wxFont font = make_ui_font(10, 400);
  struct Case {
    int align, offset;
    std::function<int(int width, int text)> expected_x;
  } cases[] = {
      {LABEL_ALIGN_LEFT, 0, [](int, int) { return 8; }},
      {LABEL_ALIGN_LEFT, 78, [](int, int) { return 78; }},
      {LABEL_ALIGN_CENTER, 0, [](int w, int t) { return (w - t) / 2; }},
      {LABEL_ALIGN_RIGHT, 0, [](int w, int t) { return w - t - 4; }},
      {7, 0, [](int, int) { return 0; }},
  };
  std::vector<TransparentBitmapButton*> buttons;
  int y = 10;
  for (const Case& c : cases) {
    auto* button = MakeButton(wxBitmap(), wxBitmap(), "Label", wxSize(301, 31), wxPoint(10, y));
    button->SetLabelFont(font);
    button->m_labelAlign = c.align;
    button->m_textOffsetX = c.offset;
    buttons.push_back(button);
    y += 40;
  }
  Settle();
  // Every button uses the same font and label, so one measurement serves all cases.
  const int text = TextWidth(buttons[0], font, "Label");
  for (size_t i = 0; i < buttons.size(); ++i) {
    const wxRect rect = buttons[i]->m_labelRect;
    EXPECT_EQ(rect.x, cases[i].expected_x(301, text)) << "case " << i;
    EXPECT_EQ(rect.width, text);
    EXPECT_EQ(rect.y, (31 - rect.height) / 2);
  }
  // The label's ink starts where the rectangle says (left alignment, 78).
  const wxImage image = CaptureChild(buttons[1]);
  int first_ink = -1;
  // Scans columns from the left and stops at the first column holding any pixel more than 60 away
  // from white. The 78 to 81 range allows for the glyph's side bearing.
  for (int x = 0; x < image.GetWidth() && first_ink < 0; ++x) {
    for (int yy = 0; yy < image.GetHeight(); ++yy) {
      if (!near(pixel(image, x, yy), Rgb{255, 255, 255}, 60)) {
        first_ink = x;
        break;
      }
    }
  }
  EXPECT_GE(first_ink, 78);
  EXPECT_LE(first_ink, 81);
}

TEST_F(BitmapButtonTest, LabelUsesTheControlFontUntilALabelFontIsSet) {
  auto* button = MakeButton(wxBitmap(), wxBitmap(), "Folder", wxSize(300, 40));
  const wxFont own = make_ui_font(9, 400);
  button->SetFont(own);
  Settle();
  EXPECT_EQ(button->m_labelRect.width, TextWidth(button, own, "Folder"));
  const wxFont label_font = make_ui_font(16, 700);
  button->SetLabelFont(label_font);
  pump_until([&] { return button->m_labelRect.width == TextWidth(button, label_font, "Folder"); });
  EXPECT_EQ(button->m_labelRect.width, TextWidth(button, label_font, "Folder"));
}

TEST_F(BitmapButtonTest, EllipsisAndTooltipAt181And182Pixels) {
  MakeSurface(wxBitmap());
  const wxFont font = make_ui_font(10, 400);
  auto* fits = MakeButton(wxBitmap(), wxBitmap(), "", wxSize(352, 40), wxPoint(10, 10));
  auto* longer = MakeButton(wxBitmap(), wxBitmap(), "", wxSize(352, 40), wxPoint(10, 80));
  // Both labels are measured on the same button. TextWidth sets the font on its DC, so the
  // button's own font does not affect the result.
  const std::optional<wxString> label181 = LabelOfWidth(fits, font, 181);
  const std::optional<wxString> label182 = LabelOfWidth(fits, font, 182);
  ASSERT_TRUE(label181 && label182) << "no label of 181 and 182 pixels in this font";
  // Both buttons get the same font and the same 181 limit and differ only in the label, which is
  // 181 pixels wide for one and 182 for the other.
  for (auto [button, label] : {std::pair{fits, *label181}, std::pair{longer, *label182}}) {
    button->SetFont(font);
    button->m_maxLabelWidth = 181;
    button->SetLabel(label);
  }
  Settle();

  EXPECT_FALSE(fits->m_labelTruncated);
  EXPECT_EQ(fits->m_labelRect.width, 181) << "a label of exactly the limit is drawn whole";
  // Pointing at the whole label must still leave the tooltip empty.
  mouse_move(fits, fits->m_labelRect.GetPosition() + wxPoint(90, 8));
  EXPECT_EQ(fits->GetToolTipText(), "");

  EXPECT_TRUE(longer->m_labelTruncated);
  wxClientDC dc(longer);
  dc.SetFont(font);
  const wxString shown = longer->GetDisplayLabel(dc);
  ASSERT_TRUE(shown.EndsWith("..."));
  // The shown text must be a prefix of the label plus "...", no wider than 181. Keeping one more
  // character would exceed 181, which proves the prefix is the longest that fits.
  const size_t kept = shown.length() - 3;
  EXPECT_TRUE(label182->StartsWith(shown.Left(kept)));
  EXPECT_LE(dc.GetTextExtent(shown).GetWidth(), 181);
  EXPECT_GT(dc.GetTextExtent(label182->Left(kept + 1) + "...").GetWidth(), 181)
      << "the longest prefix that fits is kept";
  EXPECT_EQ(longer->m_labelRect.width, dc.GetTextExtent(shown).GetWidth());

  const wxRect drawn = longer->m_labelRect;
  const auto tooltip_becomes = [longer](const wxString& text) {
    // The tooltip may change only after events are processed, so each check waits up to the 2000
    // limit passed to pump_until.
    return pump_until([longer, text] { return longer->GetToolTipText() == text; }, 2000);
  };
  const wxPoint over_label(drawn.x + drawn.width / 2, drawn.y + drawn.height / 2);
  mouse_move(longer, over_label);
  EXPECT_TRUE(tooltip_becomes(*label182)) << "the whole label over the shortened one";
  // (4, 4) lies on the button but outside the label rectangle.
  mouse_move(longer, wxPoint(4, 4));
  EXPECT_TRUE(tooltip_becomes("")) << "off the label, on the button";
  mouse_move(longer, over_label);
  EXPECT_TRUE(tooltip_becomes(*label182));
  // (600, 250) in the frame lies outside both buttons, which span x 10 to 362.
  mouse_move(frame_, wxPoint(600, 250));
  EXPECT_TRUE(tooltip_becomes("")) << "leaving the button empties the tooltip";
}

// Even with a 5-pixel limit the label is expected to be drawn whole, unflagged and without a
// tooltip.
TEST_F(BitmapButtonTest, LabelIsDrawnWholeWhenNoShorteningFits) {
  auto* button = MakeButton(wxBitmap(), wxBitmap(), "Programs", wxSize(300, 40));
  button->SetFont(make_ui_font(10, 400));
  button->m_maxLabelWidth = 5;
  Settle();
  EXPECT_FALSE(button->m_labelTruncated);
  EXPECT_EQ(button->m_labelRect.width, TextWidth(button, button->GetFont(), "Programs"));
  mouse_move(button, button->m_labelRect.GetPosition() + wxPoint(5, 5));
  EXPECT_EQ(button->GetToolTipText(), "");
}

TEST_F(BitmapButtonTest, EmptyLabelLeavesAnEmptyLabelRectangle) {
  auto* button = MakeButton(solid(8, 8, *wxRED), wxBitmap(), "Text", wxSize(100, 30));
  Settle();
  EXPECT_GT(button->m_labelRect.width, 0);
  button->SetLabel("");
  pump_until([&] { return button->m_labelRect.IsEmpty(); });
  // The rectangle must be reset completely, position included, and not only reduced to zero width.
  EXPECT_EQ(button->m_labelRect, wxRect(0, 0, 0, 0));
}

}  // namespace
}  // namespace tarvo::gui
