/*
 * Implements the bitmap check box. Construction creates the window through the shared transparent
 * base and binds the left press, which flips the state through SetValue. SetValue is where the
 * state changes, the control repaints and the checkbox command event goes out. Painting draws the
 * box picture for the current state at the left edge, centred vertically, then the label 6 pixels
 * after it.
 */
#include "component/transparent_check_box.h"

#include <algorithm>

#include <wx/dc.h>

TransparentCheckBox::TransparentCheckBox(wxWindow* parent, wxWindowID id, const wxString& label,
                                         const wxBitmap& unchecked, const wxBitmap& checked,
                                         const wxBitmap& background, const wxPoint& pos,
                                         const wxSize& size, long style)
    : TransparentControl(label, background), m_uncheckedBitmap(unchecked), m_checkedBitmap(checked) {
  CreateTransparent(parent, id, pos, size, style);
  Bind(wxEVT_LEFT_DOWN, &TransparentCheckBox::OnLeftDown, this);
  // SetInitialSize after creation lets a default size fall back to DoGetBestSize; a 16x16 box and
  // a 60x14 label give 84x20.
  SetInitialSize(size);
}

TransparentCheckBox::~TransparentCheckBox() = default;

wxString TransparentCheckBox::GetLabel() const { return m_label; }

void TransparentCheckBox::SetValue(bool checked) {
  if (checked == m_checked) return;
  m_checked = checked;
  Refresh(true);
  wxCommandEvent event(wxEVT_CHECKBOX, GetId());
  event.SetInt(checked ? 1 : 0);
  event.SetEventObject(this);
  GetEventHandler()->ProcessEvent(event);
}

wxSize TransparentCheckBox::DoGetBestSize() const {
  const wxSize text = text_extent_in_own_font(this, m_label);
  const wxSize box = m_uncheckedBitmap.IsOk() ? m_uncheckedBitmap.GetSize() : wxSize(0, 0);
  return wxSize(box.GetWidth() + text.GetWidth() + 8,
                std::max(text.GetHeight(), box.GetHeight()) + 4);
}

void TransparentCheckBox::PaintContents(wxDC& dc) {
  const wxBitmap& box = m_checked ? m_checkedBitmap : m_uncheckedBitmap;
  if (!box.IsOk()) return;
  const wxSize client = GetClientSize();
  // Integer division centres the box: a 20-pixel client and a 13-pixel box put it at 3, leaving 4
  // pixels below.
  dc.DrawBitmap(box, 0, (client.GetHeight() - box.GetHeight()) / 2, true);
  dc.SetTextForeground(GetForegroundColour());
  dc.SetFont(GetFont());
  const wxSize text = dc.GetTextExtent(m_label);
  dc.DrawText(m_label, box.GetWidth() + 6, (client.GetHeight() - text.GetHeight()) / 2);
}

void TransparentCheckBox::OnLeftDown(wxMouseEvent&) { SetValue(!m_checked); }
