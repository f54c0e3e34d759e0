/*
 * Implements the static label. It is created through the shared base with white text and an
 * initial size that falls back to the multi-line text extent. It paints the label within the whole
 * client rectangle.
 */
#include "component/transparent_text.h"

#include <wx/dc.h>

TransparentText::TransparentText(wxWindow* parent, wxWindowID id, const wxString& label,
                                 const wxBitmap& background, const wxPoint& pos,
                                 const wxSize& size, long style)
    : TransparentControl(label, background) {
  CreateTransparent(parent, id, pos, size, style);
  SetForegroundColour(*wxWHITE);
  SetInitialSize(size);
}

TransparentText::~TransparentText() = default;

wxSize TransparentText::DoGetBestSize() const {
  const wxSize text = multiline_extent_in_own_font(this, m_label);
  return wxSize(text.GetWidth() + 4, text.GetHeight() + 2);
}

void TransparentText::PaintContents(wxDC& dc) {
  dc.SetTextForeground(GetForegroundColour());
  dc.SetFont(GetFont());
  // With no picture, DrawLabel lays out each line break as a new line; -1 underlines no
  // accelerator character.
  dc.DrawLabel(m_label, wxNullBitmap, wxRect(GetClientSize()),
               wxALIGN_LEFT | wxALIGN_CENTER_VERTICAL, -1);
}
