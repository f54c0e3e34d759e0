#pragma once

#include <wx/control.h>

// The progress bar: a pale-blue rounded track with a rounded blue gradient
// fill of width value / range of the control's width. Values are clamped
// into 0..range, ranges of 0 or below are refused by SetRange (the
// constructor stores its range as given; such a gauge draws the track
// alone). Repaints only on a change. UI thread only; owned by its parent.
class CustomGauge : public wxControl {
 public:
  CustomGauge(wxWindow* parent, wxWindowID id, int range,
              const wxPoint& pos = wxDefaultPosition, const wxSize& size = wxDefaultSize);
  ~CustomGauge() override;

  void SetValue(int value);
  // Set the range before the value when changing both: the value is clamped
  // against the range in force.
  void SetRange(int range);
  int GetValue() const { return m_value; }
  int GetRange() const { return m_range; }

  void OnPaint(wxPaintEvent& event);

 private:
  int m_range;
  int m_value = 0;
};

// Whole pixels of fill for a value on a track of the width: the fraction
// first, then the width, truncated; 0 for a range of 0 or below.
int gauge_fill_width(int value, int range, int width);
