#pragma once

#include <wx/bitmap.h>
#include <wx/control.h>
#include <wx/gdicmn.h>
#include <wx/string.h>

class wxDC;
class wxWindow;

// Drawing shared by the custom-drawn controls. UI thread only.

// The opening the transparent controls share: the label and the owner's
// background picture they paint over, a window that paints all of itself,
// and a paint that draws the background piece (paint_owner_background)
// before the control's own contents. Owners may write the public fields and
// then call Refresh. UI thread only; owned by its parent.
class TransparentControl : public wxControl {
 public:
  // Replaces the drawn text, lets the best size follow it and repaints; the
  // toolkit's own label is untouched.
  void SetLabel(const wxString& label) override;

  wxString m_label;
  wxBitmap m_bgBitmap;

 protected:
  TransparentControl(const wxString& label, const wxBitmap& background);

  // wxControl::Create with the default validator and the name "control",
  // then paint_only_in_paint_handler and the paint handler bound.
  void CreateTransparent(wxWindow* parent, wxWindowID id, const wxPoint& pos, const wxSize& size, long style);

  // Draws over the background piece, on the paint's buffered context.
  virtual void PaintContents(wxDC& dc) = 0;

 private:
  void OnPaint(wxPaintEvent& event);
};

// A window that paints all of itself in its paint handler: background
// style wxBG_STYLE_PAINT and an erase handler that does nothing, so the
// system never clears it first (no flicker).
void paint_only_in_paint_handler(wxWindow* window);

// The text's size in the window's own font, measured on a client context.
wxSize text_extent_in_own_font(const wxWindow* window, const wxString& text);
wxSize multiline_extent_in_own_font(const wxWindow* window, const wxString& text);

// The first two steps of every transparent control's paint: clear the
// surface, then draw the piece of the owner's background picture that lies
// under the control. The picture is taken to be the parent's, drawn at the
// parent's client origin. An invalid picture gives a white client area; a
// control not wholly inside the picture gets no piece (the cleared surface
// shows). UI thread, inside a paint handler.
void paint_owner_background(wxDC& dc, wxWindow* control, const wxBitmap& background);

// The whole paint of a window with a background picture of its own: white
// over the client area, then the picture (mask or alpha applied) at 0, 0.
// UI thread, inside a paint handler.
void paint_white_then_picture(wxDC& dc, wxWindow* window, const wxBitmap& picture);

// The control's top-left corner in its parent's client coordinates, found
// through the screen (the control's client origin may differ from its
// window origin).
wxPoint position_in_parent(wxWindow* control);
