#pragma once

#include <string>

#include <wx/bitmap.h>
#include <wx/string.h>

// Interface pictures, read at the moment of use. UI thread only.

// The PNG file at the path as it stands (a relative path is taken from the
// process's current folder). Missing or unreadable files give an invalid
// bitmap; the toolkit's own error messages are kept quiet, since every
// control draws without its picture.
wxBitmap load_picture(const wxString& path);

// The PNG file at the program folder followed by the relative name, such
// as "resource/logo.png".
wxBitmap load_resource_picture(const std::string& relative_name);
