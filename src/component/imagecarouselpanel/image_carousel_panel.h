#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include <wx/bitmap.h>
#include <wx/event.h>
#include <wx/panel.h>
#include <wx/timer.h>

// Where a picture of bw x bh is drawn so that it covers a panel of cw x ch:
// scaled by the larger of the two factors, keeping its proportions, centred,
// the overflow cut off by the panel's edges. Pure.
struct CoverRect {
  double x, y, width, height;
};
CoverRect carousel_cover_rect(double cw, double ch, double bw, double bh);

// The picture area of the progress page: one picture at a time from the
// "carousel" configuration value, the next one on every tick of its own
// timer, the first again after the last. UI thread only; owned by its
// parent, and the timer runs until the panel is destroyed.
//
// The "carousel" text is JSON: {"tickcount": period in ms (1 or more),
// "res": [{"img": file name in the resource folder, "url": address}, ...]}.
class ImageCarouselPanel : public wxPanel {
 public:
  struct CarouselItem {
    wxBitmap bitmap;  // invalid when the file did not load
    std::string url;  // UTF-8, may be empty
  };

  // The owner's layout gives the panel its size; `size` is the size the
  // owner plans for, not imposed as a minimum.
  ImageCarouselPanel(wxWindow* parent, const wxSize& size);
  ~ImageCarouselPanel() override;

  // Appends the pictures of the text and takes its period. Malformed text
  // ends the loading at the fault with the ERROR line "carouse resource
  // error" (what was appended stays); a period below 1 loads no pictures.
  void LoadResources(const std::string& json_utf8);
  // Repaints, then (re)starts the period. A period below 1 is never handed
  // to the timer: such a timer would fire without pause.
  void Start();
  // Opens the shown picture's address in the default browser. Nothing in
  // the install flow binds it.
  void OpenCurrentUrl(wxCommandEvent& event);

  const std::vector<CarouselItem>& GetItems() const { return m_items; }
  std::uint32_t GetIndex() const { return m_index; }
  std::int32_t GetInterval() const { return m_interval; }
  const wxTimer& GetTimer() const { return m_timer; }

 private:
  void OnPaint(wxPaintEvent& event);
  void OnTimer(wxTimerEvent& event);

  std::vector<CarouselItem> m_items;
  std::uint32_t m_index = 0;
  wxTimer m_timer;
  std::int32_t m_interval = 1000;

  wxDECLARE_EVENT_TABLE();
};
