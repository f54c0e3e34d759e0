#pragma once

#include <wx/bitmap.h>
#include <wx/colour.h>
#include <wx/control.h>

// An underlined link over the piece of the owner's background picture it
// covers: in the foreground colour, blue while the pointer is over it. A
// left-button press opens m_url in the default browser (nothing when it is
// empty); it sends no event. The constructor sizes the control to its label
// in the font it has then. UI thread only; owned by its parent.
class TransparentHyperlink : public wxControl {
 public:
  TransparentHyperlink(wxWindow* parent, wxWindowID id, const wxString& label,
                       const wxString& url, const wxBitmap& background,
                       const wxPoint& pos = wxDefaultPosition,
                       const wxSize& size = wxDefaultSize, long style = wxBORDER_NONE);
  ~TransparentHyperlink() override;

  void SetLabel(const wxString& label) override;

  wxString m_label;
  wxString m_url;
  wxBitmap m_bgBitmap;
  wxColour m_hoverColour{0, 0, 255};
  bool m_hover = false;

 protected:
  // (text width + 4, text height + 4) in the control's font.
  wxSize DoGetBestSize() const override;

 private:
  void OnPaint(wxPaintEvent& event);
  void OnLeftDown(wxMouseEvent& event);
  void OnEnter(wxMouseEvent& event);
  void OnLeave(wxMouseEvent& event);
};
