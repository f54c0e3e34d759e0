/*
 * Implements the link control. The constructor creates the window, sets blue text and a hand
 * cursor, binds the press and pointer enter/leave, and sizes the control to its label. Enter and
 * leave flip m_hover and repaint, so PaintContents picks the hover colour. A press hands m_url to
 * the default browser.
 */
#include "component/transparent_hyperlink.h"

#include <wx/dc.h>
#include <wx/log.h>
#include <wx/utils.h>

TransparentHyperlink::TransparentHyperlink(wxWindow* parent, wxWindowID id,
                                           const wxString& label, const wxString& url,
                                           const wxBitmap& background, const wxPoint& pos,
                                           const wxSize& size, long style)
    : TransparentControl(label, background), m_url(url) {
  CreateTransparent(parent, id, pos, size, style);
  SetForegroundColour(wxColour(0, 0, 255));
  SetCursor(wxCursor(wxCURSOR_HAND));
  Bind(wxEVT_LEFT_DOWN, &TransparentHyperlink::OnLeftDown, this);
  Bind(wxEVT_ENTER_WINDOW, &TransparentHyperlink::OnEnter, this);
  Bind(wxEVT_LEAVE_WINDOW, &TransparentHyperlink::OnLeave, this);

  // The fitted size is (text + 10, text + 6), larger than DoGetBestSize's (text + 4, text + 4). A
  // 50x14 label gives 60x20, and that becomes the minimum size a layout gives it.
  const wxSize text = text_extent_in_own_font(this, m_label);
  const wxSize fitted(text.GetWidth() + 10, text.GetHeight() + 6);
  SetMinSize(fitted);
  SetSize(fitted);
}

TransparentHyperlink::~TransparentHyperlink() = default;

wxSize TransparentHyperlink::DoGetBestSize() const {
  const wxSize text = text_extent_in_own_font(this, m_label);
  return wxSize(text.GetWidth() + 4, text.GetHeight() + 4);
}

void TransparentHyperlink::PaintContents(wxDC& dc) {
  dc.SetFont(GetFont());
  const wxColour colour = m_hover ? m_hoverColour : GetForegroundColour();
  dc.SetTextForeground(colour);
  const wxSize text = dc.GetTextExtent(m_label);
  // The text is centred vertically, and the underline is drawn just below its bottom edge, as wide
  // as the text and in the same colour.
  const int y = (GetClientSize().GetHeight() - text.GetHeight()) / 2;
  dc.DrawText(m_label, 0, y);
  dc.SetPen(wxPen(colour, 1, wxPENSTYLE_SOLID));
  dc.DrawLine(0, y + text.GetHeight(), text.GetWidth(), y + text.GetHeight());
}

void TransparentHyperlink::OnLeftDown(wxMouseEvent&) {
  if (m_url.empty()) return;
  // The outcome is not reported; the toolkit's failure message stays quiet.
  wxLogNull quiet;
  wxLaunchDefaultBrowser(m_url);
}

void TransparentHyperlink::OnEnter(wxMouseEvent&) {
  m_hover = true;
  Refresh(true);
}

void TransparentHyperlink::OnLeave(wxMouseEvent&) {
  m_hover = false;
  Refresh(true);
}
