#include "component/transparent_text.h"

#include <wx/dcbuffer.h>

#include "component/transparent_paint.h"

TransparentText::TransparentText(wxWindow* parent, wxWindowID id, const wxString& label,
                                 const wxBitmap& background, const wxPoint& pos,
                                 const wxSize& size, long style)
    : m_label(label), m_bgBitmap(background) {
  wxControl::Create(parent, id, pos, size, style, wxDefaultValidator, "control");
  SetForegroundColour(*wxWHITE);
  paint_only_in_paint_handler(this);
  Bind(wxEVT_PAINT, &TransparentText::OnPaint, this);
  SetInitialSize(size);
}

TransparentText::~TransparentText() = default;

void TransparentText::SetLabel(const wxString& label) {
  m_label = label;
  InvalidateBestSize();
  Refresh(true);
}

wxSize TransparentText::DoGetBestSize() const {
  const wxSize text = multiline_extent_in_own_font(this, m_label);
  return wxSize(text.GetWidth() + 4, text.GetHeight() + 2);
}

void TransparentText::OnPaint(wxPaintEvent&) {
  wxAutoBufferedPaintDC dc(this);
  paint_owner_background(dc, this, m_bgBitmap);
  dc.SetTextForeground(GetForegroundColour());
  dc.SetFont(GetFont());
  dc.DrawLabel(m_label, wxNullBitmap, wxRect(GetClientSize()),
               wxALIGN_LEFT | wxALIGN_CENTER_VERTICAL, -1);
}
