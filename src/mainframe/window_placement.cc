#include "mainframe/window_placement.h"

#include <wx/display.h>
#include <wx/toplevel.h>
#include <wx/window.h>

#include "base/log/log.h"

void bring_to_front_and_center(wxWindow* window) {
  if (window == nullptr) {
    log_write(LOG_ERROR, "bring_to_front_and_center window is null");
    return;
  }
  if (window->GetHandle() == nullptr) {
    log_write(LOG_ERROR, "bring_to_front_and_center is not window");
    return;
  }

  auto* top_level = dynamic_cast<wxTopLevelWindow*>(window);
  if (top_level != nullptr && top_level->IsIconized()) top_level->Iconize(false);
  window->Show();
  window->Raise();  // a top-level window is also activated

  const wxRect work_area = wxDisplay(window).GetClientArea();
  const wxRect frame = window->GetRect();
  // Integer halves truncate toward zero, also for a window larger than the
  // work area; -1 is a real position here, not "unchanged".
  const int x = work_area.x + (work_area.width - frame.width) / 2;
  const int y = work_area.y + (work_area.height - frame.height) / 2;
  window->Move(x, y, wxSIZE_ALLOW_MINUS_ONE);
}
