/*
 * Loads PNG interface pictures, either from a given path or relative to the program folder.
 */
#include "component/picture.h"

#include <wx/filename.h>
#include <wx/image.h>
#include <wx/log.h>

#include "base/system/system_helpers.h"

wxBitmap load_picture(const wxString& path) {
  // Silences the toolkit's error log until this function returns.
  wxLogNull quiet;
  if (!wxFileName::FileExists(path)) return wxBitmap();
  wxImage image;
  if (!image.LoadFile(path, wxBITMAP_TYPE_PNG) || !image.IsOk()) return wxBitmap();
  return wxBitmap(image);
}

wxBitmap load_resource_picture(const std::string& relative_name) {
  return load_picture(wxString(to_wide(get_exe_dir() + relative_name)));
}
