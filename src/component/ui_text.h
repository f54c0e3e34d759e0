#pragma once

#include <wx/colour.h>
#include <wx/string.h>

// Texts and text colours the pages and dialogs share. UI thread only.

// The source files are UTF-8; their literals become toolkit strings here.
inline wxString utf8(const char* text) { return wxString::FromUTF8(text); }

// Colour of secondary texts: labels of the options, the agreement line,
// the progress and speed lines.
inline wxColour secondary_text_colour() { return wxColour(129, 137, 153); }
