/*
 * Implements a picture button that paints over its owner's background. The constructor fixes its
 * size and binds the mouse events. PaintContents picks the picture, draws the label, and records
 * whether the label was shortened and where it lies. OnMotion reads those records to decide on a
 * tooltip.
 */
#include "component/transparent_bitmap_button.h"

#include <wx/dc.h>
#include <wx/image.h>
#include <wx/tooltip.h>
#include <wx/utils.h>

namespace {

wxSize bitmap_button_size(const wxSize& requested, const wxBitmap& normal) {
  // A size is kept only when both dimensions are given; (128, -1) still falls back to the normal
  // picture's size.
  if (requested.GetWidth() != -1 && requested.GetHeight() != -1) return requested;
  return normal.IsOk() ? normal.GetSize() : wxSize(0, 0);
}

}  // namespace

TransparentBitmapButton::TransparentBitmapButton(wxWindow* parent, wxWindowID id,
                                                 const wxBitmap& background,
                                                 const wxBitmap& normal, const wxBitmap& hover,
                                                 const wxString& label, const wxPoint& pos,
                                                 const wxSize& size)
    : TransparentControl(label, background), m_normalBitmap(normal), m_hoverBitmap(hover) {
  const wxSize created = bitmap_button_size(size, normal);
  CreateTransparent(parent, id, pos, created, wxBORDER_NONE);
  Bind(wxEVT_LEFT_DOWN, &TransparentBitmapButton::OnLeftDown, this);
  Bind(wxEVT_MOTION, &TransparentBitmapButton::OnMotion, this);
  Bind(wxEVT_ENTER_WINDOW, &TransparentBitmapButton::OnEnter, this);
  Bind(wxEVT_LEAVE_WINDOW, &TransparentBitmapButton::OnLeave, this);
  // The creation size is also the size the owner's sizers keep.
  SetInitialSize(created);
}

TransparentBitmapButton::~TransparentBitmapButton() = default;

void TransparentBitmapButton::SetLabel(const wxString& label) {
  m_label = label;
  Refresh(true);
}

wxString TransparentBitmapButton::GetLabel() const { return m_label; }

void TransparentBitmapButton::SetTextColour(const wxColour& colour) {
  m_textColour = colour;
  Refresh(true);
}

void TransparentBitmapButton::SetLabelFont(const wxFont& font) {
  m_labelFont = font;
  Refresh(true);
}

wxString TransparentBitmapButton::GetDisplayLabel(wxDC& dc) {
  m_labelTruncated = false;
  // The flag is reset first, so a label that now fits no longer offers a tooltip.
  if (m_maxLabelWidth <= 0) return m_label;
  if (dc.GetTextExtent(m_label).GetWidth() <= m_maxLabelWidth) return m_label;
  // Characters are whole code points here, so a shortened label never ends
  // in half a surrogate pair.
  for (size_t n = m_label.length(); n >= 1; --n) {
    // Prefixes are tried from longest to shortest, so the first one that fits is the longest
    // possible.
    const wxString candidate = m_label.Left(n) + "...";
    if (dc.GetTextExtent(candidate).GetWidth() <= m_maxLabelWidth) {
      m_labelTruncated = true;
      return candidate;
    }
  }
  // When not even one character plus "..." fits, the full label is drawn and no tooltip is
  // offered.
  return m_label;
}

void TransparentBitmapButton::PaintContents(wxDC& dc) {
  const wxBitmap* picture = nullptr;
  if (m_hover && m_hoverBitmap.IsOk()) {
    picture = &m_hoverBitmap;
  } else if (m_normalBitmap.IsOk()) {
    picture = &m_normalBitmap;
  }
  const wxSize size = GetSize();
  // The picture is scaled afresh at every paint, so a resize needs no cached copy. A zero-sized
  // control draws no picture.
  if (picture != nullptr && size.GetWidth() > 0 && size.GetHeight() > 0) {
    const wxImage scaled =
        picture->ConvertToImage().Scale(size.GetWidth(), size.GetHeight(), wxIMAGE_QUALITY_HIGH);
    dc.DrawBitmap(wxBitmap(scaled), 0, 0, true);
  }

  if (m_label.empty()) {
    m_labelRect = wxRect(0, 0, 0, 0);
    return;
  }
  dc.SetFont(m_labelFont.IsOk() ? m_labelFont : GetFont());
  dc.SetTextForeground(m_textColour.IsOk() ? m_textColour : *wxBLACK);
  const wxString text = GetDisplayLabel(dc);
  const wxSize extent = dc.GetTextExtent(text);
  const wxSize client = GetClientSize();
  int x = 0;
  switch (m_labelAlign) {
    case LABEL_ALIGN_CENTER:
      // A 40 px label in a 128 px button starts at x = 44. A label wider than the button gets a
      // negative x and is cut on both sides.
      x = (client.GetWidth() - extent.GetWidth()) / 2;
      break;
    case LABEL_ALIGN_LEFT:
      x = m_textOffsetX != 0 ? m_textOffsetX : 8;
      break;
    case LABEL_ALIGN_RIGHT:
      x = client.GetWidth() - extent.GetWidth() - 4;
      break;
    default:
      break;
  }
  const int y = (client.GetHeight() - extent.GetHeight()) / 2;
  // Kept for OnMotion, which offers the tooltip only over this rectangle.
  m_labelRect = wxRect(x, y, extent.GetWidth(), extent.GetHeight());
  dc.DrawText(text, x, y);
}

void TransparentBitmapButton::OnLeftDown(wxMouseEvent&) {
  wxCommandEvent event(wxEVT_BUTTON, GetId());
  event.SetEventObject(this);
  // Processed at once on the button's own handler. As a command event, it then propagates up to
  // the parent.
  GetEventHandler()->ProcessEvent(event);
}

void TransparentBitmapButton::OnMotion(wxMouseEvent& event) {
  if (m_labelTruncated && m_labelRect.Contains(event.GetPosition())) {
    // The tooltip is set only when it differs, so moving within the text does not reset it on
    // every event.
    if (GetToolTipText() != m_label) SetToolTip(m_label);
  } else if (!GetToolTipText().empty()) {
    SetToolTip(wxString());
  }
  event.Skip();
}

void TransparentBitmapButton::OnEnter(wxMouseEvent& event) {
  m_hover = true;
  Refresh(true);
  event.Skip();
}

void TransparentBitmapButton::OnLeave(wxMouseEvent& event) {
  m_hover = false;
  // The tooltip is cleared here because OnMotion no longer runs once the pointer is outside.
  SetToolTip(wxString());
  Refresh(true);
  event.Skip();
}

void sync_hover_with_pointer(wxWindow* window) {
  if (window == nullptr) return;
  if (auto* button = dynamic_cast<TransparentBitmapButton*>(window)) {
    const bool over =
        button->IsShownOnScreen() && button->GetScreenRect().Contains(wxGetMousePosition());
    // The button refreshes only on a change, so frequent calls cost no repaints.
    if (button->m_hover != over) {
      button->m_hover = over;
      if (!over) button->SetToolTip(wxString());
      button->Refresh(true);
    }
  }
  // Children are searched whether or not this window is a button; top-level children, such as
  // dialogs, are skipped.
  for (wxWindow* child : window->GetChildren()) {
    if (!child->IsTopLevel()) sync_hover_with_pointer(child);
  }
}
