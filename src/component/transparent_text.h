#pragma once

#include <wx/bitmap.h>
#include <wx/control.h>

// A label painted over the piece of its owner's background picture that it
// covers, left-aligned and centred vertically; line breaks give left-aligned
// lines. The text colour is the foreground colour (white until the owner
// sets one). Created and used on the UI thread; owned by its parent.
class TransparentText : public wxControl {
 public:
  TransparentText(wxWindow* parent, wxWindowID id, const wxString& label,
                  const wxBitmap& background, const wxPoint& pos = wxDefaultPosition,
                  const wxSize& size = wxDefaultSize, long style = wxBORDER_NONE);
  ~TransparentText() override;

  // Replaces the drawn text and repaints; the toolkit's own label is untouched.
  void SetLabel(const wxString& label) override;

  wxString m_label;
  wxBitmap m_bgBitmap;

 protected:
  // (text width + 4, text height + 2) in the control's font.
  wxSize DoGetBestSize() const override;

 private:
  void OnPaint(wxPaintEvent& event);
};
