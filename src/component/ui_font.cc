/*
 * Builds the installer's font from wxFontInfo in one expression, returning a new font per call.
 */
#include "component/ui_font.h"

wxFont make_ui_font(int point_size, int weight) {
  return wxFont(wxFontInfo(point_size)
                    .Family(wxFONTFAMILY_SWISS)
                    .Style(wxFONTSTYLE_NORMAL)
                    .Weight(weight)
                    .Underlined(false)
                    .FaceName("Microsoft YaHei UI"));
}
