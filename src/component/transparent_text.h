#pragma once

#include <wx/bitmap.h>

#include "component/transparent_paint.h"

// A label painted over the piece of its owner's background picture that it
// covers, left-aligned and centred vertically; line breaks give left-aligned
// lines. The text colour is the foreground colour (white until the owner
// sets one). Created and used on the UI thread; owned by its parent.
class TransparentText : public TransparentControl {
 public:
  TransparentText(wxWindow* parent, wxWindowID id, const wxString& label,
                  const wxBitmap& background, const wxPoint& pos = wxDefaultPosition,
                  const wxSize& size = wxDefaultSize, long style = wxBORDER_NONE);
  ~TransparentText() override;

 protected:
  // (text width + 4, text height + 2) in the control's font.
  wxSize DoGetBestSize() const override;

 private:
  void PaintContents(wxDC& dc) override;
};
