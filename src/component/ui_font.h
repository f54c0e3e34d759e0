#pragma once

#include <wx/font.h>

// The installer's font: the point size and numeric weight given, the Swiss
// family, normal style, no underline, face "Microsoft YaHei UI" (where that
// face is missing, fontconfig picks the nearest one).
wxFont make_ui_font(int point_size, int weight);
