/*
 * Implements the shared base of the transparent controls and the drawing helpers they use.
 * CreateTransparent must run after the base constructor: it creates the window, stops system
 * erasing and binds OnPaint. OnPaint paints the background piece and then the subclass's
 * PaintContents on one buffered context. The helpers measure text in a window's font, convert a
 * control's origin into parent coordinates, and draw either a cut-out of the owner's picture or
 * white under a window's own picture.
 */
#include "component/transparent_paint.h"

#include <wx/dc.h>
#include <wx/dcbuffer.h>
#include <wx/dcclient.h>
#include <wx/window.h>

TransparentControl::TransparentControl(const wxString& label, const wxBitmap& background)
    : m_label(label), m_bgBitmap(background) {}

void TransparentControl::SetLabel(const wxString& label) {
  m_label = label;
  // The best size is computed from m_label, so the cached one must be dropped for layouts to see
  // the new text.
  InvalidateBestSize();
  Refresh(true);
}

void TransparentControl::CreateTransparent(wxWindow* parent, wxWindowID id, const wxPoint& pos, const wxSize& size,
                                           long style) {
  wxControl::Create(parent, id, pos, size, style, wxDefaultValidator, "control");
  paint_only_in_paint_handler(this);
  Bind(wxEVT_PAINT, &TransparentControl::OnPaint, this);
}

void TransparentControl::OnPaint(wxPaintEvent&) {
  wxAutoBufferedPaintDC dc(this);
  paint_owner_background(dc, this, m_bgBitmap);
  PaintContents(dc);
}

void paint_only_in_paint_handler(wxWindow* window) {
  window->SetBackgroundStyle(wxBG_STYLE_PAINT);
  window->Bind(wxEVT_ERASE_BACKGROUND, [](wxEraseEvent&) {});
}

// Measuring draws nothing, so a const window may lend its client context.
wxSize text_extent_in_own_font(const wxWindow* window, const wxString& text) {
  wxClientDC dc(const_cast<wxWindow*>(window));
  dc.SetFont(window->GetFont());
  return dc.GetTextExtent(text);
}

wxSize multiline_extent_in_own_font(const wxWindow* window, const wxString& text) {
  wxClientDC dc(const_cast<wxWindow*>(window));
  dc.SetFont(window->GetFont());
  return dc.GetMultiLineTextExtent(text);
}

wxPoint position_in_parent(wxWindow* control) {
  const wxPoint screen = control->ClientToScreen(wxPoint(0, 0));
  wxWindow* parent = control->GetParent();
  return parent != nullptr ? parent->ScreenToClient(screen) : screen;
}

void paint_owner_background(wxDC& dc, wxWindow* control, const wxBitmap& background) {
  dc.Clear();
  if (!background.IsOk()) {
    const wxSize client = control->GetClientSize();
    dc.SetBrush(*wxWHITE_BRUSH);
    dc.SetPen(*wxTRANSPARENT_PEN);
    dc.DrawRectangle(0, 0, client.GetWidth(), client.GetHeight());
    return;
  }
  // A control at (20, 30) of size 100x24 over a 400x300 picture takes the rectangle (20, 30, 100,
  // 24). At (350, 30) it would reach x 450 and get no piece.
  const wxRect piece(position_in_parent(control), control->GetSize());
  const wxRect picture(0, 0, background.GetWidth(), background.GetHeight());
  // The toolkit refuses (and asserts on) a region that is empty or leaves
  // the picture; such a control simply has no background piece.
  if (piece.IsEmpty() || !picture.Contains(piece)) return;
  dc.DrawBitmap(background.GetSubBitmap(piece), 0, 0, false);
}

void paint_white_then_picture(wxDC& dc, wxWindow* window, const wxBitmap& picture) {
  dc.SetBrush(*wxWHITE_BRUSH);
  dc.SetPen(*wxTRANSPARENT_PEN);
  const wxSize client = window->GetClientSize();
  dc.DrawRectangle(0, 0, client.GetWidth(), client.GetHeight());
  if (picture.IsOk()) dc.DrawBitmap(picture, 0, 0, true);
}
