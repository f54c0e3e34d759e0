#pragma once

#include <wx/bitmap.h>

#include "component/transparent_paint.h"

// A check box drawn as a box picture followed by its label, over the piece
// of the owner's background picture it covers. A left-button press toggles
// it; every change of state (by the mouse or by SetValue) repaints and sends
// wxEVT_CHECKBOX with the new state, processed at once, so the owner's
// handler runs inside the call. Without its box picture it draws no box and
// no label. UI thread only; owned by its parent. Owners read m_checked.
class TransparentCheckBox : public TransparentControl {
 public:
  TransparentCheckBox(wxWindow* parent, wxWindowID id, const wxString& label,
                      const wxBitmap& unchecked, const wxBitmap& checked,
                      const wxBitmap& background, const wxPoint& pos = wxDefaultPosition,
                      const wxSize& size = wxDefaultSize, long style = wxBORDER_NONE);
  ~TransparentCheckBox() override;

  wxString GetLabel() const override;

  // Nothing happens when the state is already the one given.
  void SetValue(bool checked);

  wxBitmap m_uncheckedBitmap;
  wxBitmap m_checkedBitmap;
  bool m_checked = false;

 protected:
  // (box width + text width + 8, max(text height, box height) + 4).
  wxSize DoGetBestSize() const override;

 private:
  void PaintContents(wxDC& dc) override;
  void OnLeftDown(wxMouseEvent& event);
};
