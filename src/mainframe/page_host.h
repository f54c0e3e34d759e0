#pragma once

#include <wx/window.h>

// What a page asks of the window that holds it. The main frame implements
// it, and a test can hold a page in a plain frame that does; a page whose
// parent does not implement it asks nothing. UI thread only.
class PageHost {
 public:
  // The set-up page opened (true) or closed its row of options: the host
  // takes its tall or its normal height.
  virtual void Resize(bool expanded) = 0;
  // Shows or hides the host's close button; without `force` a hidden
  // button stays hidden.
  virtual void ShowCloseButton(bool show, bool force) = 0;

 protected:
  // The toolkit deletes the window that implements the host, never a page.
  ~PageHost() = default;
};

// The host of `page`: its parent when that implements PageHost, else null.
inline PageHost* host_of(wxWindow* page) { return dynamic_cast<PageHost*>(page->GetParent()); }
