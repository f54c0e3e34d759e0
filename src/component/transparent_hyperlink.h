#pragma once

#include <wx/bitmap.h>
#include <wx/colour.h>

#include "component/transparent_paint.h"

// An underlined link over the piece of the owner's background picture it
// covers: in the foreground colour, blue while the pointer is over it. A
// left-button press opens m_url in the default browser (nothing when it is
// empty); it sends no event. The constructor sizes the control to its label
// in the font it has then. UI thread only; owned by its parent.
class TransparentHyperlink : public TransparentControl {
 public:
  TransparentHyperlink(wxWindow* parent, wxWindowID id, const wxString& label,
                       const wxString& url, const wxBitmap& background,
                       const wxPoint& pos = wxDefaultPosition,
                       const wxSize& size = wxDefaultSize, long style = wxBORDER_NONE);
  ~TransparentHyperlink() override;

  wxString m_url;
  wxColour m_hoverColour{0, 0, 255};
  bool m_hover = false;

 protected:
  // (text width + 4, text height + 4) in the control's font.
  wxSize DoGetBestSize() const override;

 private:
  void PaintContents(wxDC& dc) override;
  void OnLeftDown(wxMouseEvent& event);
  void OnEnter(wxMouseEvent& event);
  void OnLeave(wxMouseEvent& event);
};
