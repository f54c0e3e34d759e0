/*
 * Base64 and UTF-8 conversions through the wxWidgets converters.
 */
#include "base/common/wx_text.h"

#include <wx/base64.h>
#include <wx/strconv.h>

std::string decodeParams(const std::string& base64_utf8) {
  if (base64_utf8.empty()) return {};
  const wxString text(base64_utf8.data(), wxMBConvUTF8(), base64_utf8.size());
  const wxCharBuffer ascii = text.ToAscii('_');
  // wxNO_LEN takes the length up to the ASCII buffer's terminating zero.
  const wxMemoryBuffer decoded = wxBase64Decode(ascii.data(), wxNO_LEN, wxBase64DecodeMode_Strict);
  return std::string(static_cast<const char*>(decoded.GetData()), decoded.GetDataLen());
}

std::string base64Encode(const std::string& bytes) {
  if (bytes.empty()) return {};
  const wxString encoded = wxBase64Encode(bytes.data(), bytes.size());
  // Base64 output is plain ASCII, so the libc conversion leaves it as it is; a failed conversion
  // yields empty.
  const wxCharBuffer narrow = encoded.mb_str(wxConvLibc);
  if (narrow.data() == nullptr) return {};
  return std::string(narrow.data(), narrow.length());
}

wxString toWxString(const std::string& utf8) { return wxString(utf8.c_str(), wxConvUTF8); }
