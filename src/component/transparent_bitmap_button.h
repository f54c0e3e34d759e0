#pragma once

#include <wx/bitmap.h>
#include <wx/colour.h>
#include <wx/font.h>

#include "component/transparent_paint.h"

class wxDC;

// Values of TransparentBitmapButton::m_labelAlign; any other value draws the
// label at x = 0.
enum LabelAlign : int {
  LABEL_ALIGN_CENTER = 0,
  LABEL_ALIGN_LEFT = 1,
  LABEL_ALIGN_RIGHT = 2,
};

// A picture button over the piece of the owner's background picture it
// covers: the normal picture (the hover one while the pointer is over it,
// when valid), scaled afresh to the control's size at every paint, and an
// optional label, shortened with "..." beyond m_maxLabelWidth with the whole
// label as tooltip over the shortened text. A left-button press sends one
// wxEVT_BUTTON with the control's id, processed at once; release sends
// nothing. UI thread only; owned by its parent. Owners may write the public
// fields and then call Refresh.
class TransparentBitmapButton : public TransparentControl {
 public:
  // A size with -1 in either dimension means the normal picture's size
  // (0 x 0 without a valid picture).
  TransparentBitmapButton(wxWindow* parent, wxWindowID id, const wxBitmap& background,
                          const wxBitmap& normal, const wxBitmap& hover,
                          const wxString& label = wxString(),
                          const wxPoint& pos = wxDefaultPosition,
                          const wxSize& size = wxDefaultSize);
  ~TransparentBitmapButton() override;

  // Repaints only; the best size is not measured again.
  void SetLabel(const wxString& label) override;
  wxString GetLabel() const override;

  void SetTextColour(const wxColour& colour);
  void SetLabelFont(const wxFont& font);

  // The text to draw in the font the dc holds: the label, or its longest
  // prefix that fits m_maxLabelWidth with "..." appended. Sets
  // m_labelTruncated.
  wxString GetDisplayLabel(wxDC& dc);

  wxBitmap m_normalBitmap;
  wxBitmap m_hoverBitmap;
  bool m_hover = false;
  int m_textOffsetX = 0;     // left margin for LABEL_ALIGN_LEFT; 0 means 8
  int m_maxLabelWidth = 0;   // 0 or less: no limit
  wxFont m_labelFont;        // invalid: the control's font
  wxColour m_textColour;     // invalid: black
  int m_labelAlign = LABEL_ALIGN_CENTER;
  bool m_labelTruncated = false;  // of the last paint
  wxRect m_labelRect{0, 0, 0, 0}; // of the last paint

 private:
  void PaintContents(wxDC& dc) override;
  void OnLeftDown(wxMouseEvent& event);
  void OnMotion(wxMouseEvent& event);
  void OnEnter(wxMouseEvent& event);
  void OnLeave(wxMouseEvent& event);
};

// Makes the hover look of every picture button in the window's tree (the
// window included, other top-level windows not) match the pointer's
// position now. For when the toolkit drops a button's leave event: under a
// modal dialog's grab, or while the window is minimised. UI thread only.
void sync_hover_with_pointer(wxWindow* window);
