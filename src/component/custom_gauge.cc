/*
 * Draws a progress bar. SetValue and SetRange clamp and store the state, and request a repaint
 * only when it changes. OnPaint draws the track, then a fill whose width gauge_fill_width derives
 * from that state.
 */
#include "component/custom_gauge.h"

#include <memory>

#include <wx/dcbuffer.h>
#include <wx/graphics.h>

#include "component/transparent_paint.h"

namespace {
const wxColour kTrack(230, 245, 255);
const wxColour kFillStart(113, 230, 254);
const wxColour kFillEnd(0, 149, 255);
}  // namespace

// Dividing in double means value * width is never formed as an int: value 30 of range 120 on a 200
// px track gives 0.25 * 200 = 50.
int gauge_fill_width(int value, int range, int width) {
  if (range <= 0) return 0;
  return static_cast<int>(static_cast<double>(value) / static_cast<double>(range) *
                          static_cast<double>(width));
}

CustomGauge::CustomGauge(wxWindow* parent, wxWindowID id, int range, const wxPoint& pos,
                         const wxSize& size)
    : m_range(range) {
  wxControl::Create(parent, id, pos, size, wxBORDER_NONE, wxDefaultValidator, "control");
  SetMinSize(wxSize(200, 8));
  // Alpha is 0, so the clear at the start of each paint uses a fully transparent colour.
  SetBackgroundColour(wxColour(0, 0, 0, 0));
  paint_only_in_paint_handler(this);
  Bind(wxEVT_PAINT, &CustomGauge::OnPaint, this);
}

CustomGauge::~CustomGauge() = default;

void CustomGauge::SetValue(int value) {
  if (value < 0) value = 0;
  if (value > m_range) value = m_range;
  if (value == m_value) return;
  m_value = value;
  Refresh(true);
}

void CustomGauge::SetRange(int range) {
  if (range <= 0 || range == m_range) return;
  m_range = range;
  if (m_value > m_range) m_value = m_range;
  Refresh(true);
}

void CustomGauge::OnPaint(wxPaintEvent&) {
  wxAutoBufferedPaintDC dc(this);
  dc.SetBackground(wxBrush(GetBackgroundColour()));
  dc.Clear();
  const wxSize client = GetClientSize();
  const int w = client.GetWidth();
  const int h = client.GetHeight();
  dc.SetBrush(wxBrush(kTrack));
  dc.SetPen(*wxTRANSPARENT_PEN);
  // This is half the height, rounded down as an int first: an 8 px bar gets radius 4, a 7 px bar
  // gets 3.
  const double radius = static_cast<double>(h / 2);
  dc.DrawRoundedRectangle(0, 0, w, h, radius);

  const int fill = gauge_fill_width(m_value, m_range, w);
  if (fill <= 0) return;
  std::unique_ptr<wxGraphicsContext> gc(wxGraphicsContext::Create(dc));
  if (gc) {
    wxGraphicsGradientStops stops(kFillStart, kFillEnd);
    // The gradient runs from 0 to the fill's end, so even a short fill shows the whole colour
    // range.
    gc->SetBrush(gc->CreateLinearGradientBrush(0, 0, fill, 0, stops));
    gc->SetPen(*wxTRANSPARENT_PEN);
    gc->DrawRoundedRectangle(0, 0, fill, h, radius);
    return;
  }
  // Without a graphics context, the fill is a flat colour.
  dc.SetBrush(wxBrush(kFillStart));
  dc.DrawRoundedRectangle(0, 0, fill, h, radius);
}
