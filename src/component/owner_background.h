#pragma once

#include <wx/bitmap.h>

class wxDC;
class wxWindow;

// The first two steps of every transparent control's paint: clear the
// surface, then draw the piece of the owner's background picture that lies
// under the control. The picture is taken to be the parent's, drawn at the
// parent's client origin. An invalid picture gives a white client area; a
// control not wholly inside the picture gets no piece (the cleared surface
// shows). UI thread, inside a paint handler.
void paint_owner_background(wxDC& dc, wxWindow* control, const wxBitmap& background);

// The control's top-left corner in its parent's client coordinates, found
// through the screen (the control's client origin may differ from its
// window origin).
wxPoint position_in_parent(wxWindow* control);
