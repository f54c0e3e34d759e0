/*
 * Shows a rotating series of pictures read from a JSON text. LoadResources fills m_interval and
 * m_items, Start hands the period to the timer, each tick advances m_index, and each paint draws
 * the current picture scaled to cover the panel. Start reads m_interval as it stands, so it
 * belongs after LoadResources.
 */
#include "component/imagecarouselpanel/image_carousel_panel.h"

#include <cstdint>
#include <limits>
#include <memory>
#include <stdexcept>

#include <nlohmann/json.hpp>
#include <wx/dcbuffer.h>
#include <wx/graphics.h>
#include <wx/utils.h>

#include "base/log/log.h"
#include "base/system/system_helpers.h"
#include "component/picture.h"
#include "component/transparent_paint.h"

namespace {

// The JSON library's own conversion, except that only numbers count (it
// would turn true into a 1 ms period) and a fraction too large for 32 bits is
// refused instead of converted (the cast would be undefined).
std::int32_t read_tickcount(const nlohmann::json& value) {
  if (!value.is_number()) throw std::invalid_argument("tickcount is not a number");
  if (value.is_number_float()) {
    const double d = value.get<double>();
    // Written as a negated test so that NaN is refused too. A value such as 1500.7 passes and is
    // truncated to 1500 by the conversion below.
    if (!(d > std::numeric_limits<std::int32_t>::min() - 1.0 &&
          d < std::numeric_limits<std::int32_t>::max() + 1.0)) {
      throw std::out_of_range("tickcount out of range");
    }
  }
  return value.get<std::int32_t>();
}

}  // namespace

// An 800 x 400 picture on a 400 x 300 panel: sx is 0.5 and sy is 0.75, so it is scaled by 0.75 to
// 600 x 300 and placed at x = -100, y = 0.
CoverRect carousel_cover_rect(double cw, double ch, double bw, double bh) {
  const double sx = cw / bw;
  const double sy = ch / bh;
  const double s = sy > sx ? sy : sx;
  const double w = bw * s;
  const double h = bh * s;
  return CoverRect{(cw - w) * 0.5, (ch - h) * 0.5, w, h};
}

wxBEGIN_EVENT_TABLE(ImageCarouselPanel, wxPanel)
  EVT_PAINT(ImageCarouselPanel::OnPaint)
  EVT_TIMER(wxID_ANY, ImageCarouselPanel::OnTimer)
wxEND_EVENT_TABLE()

ImageCarouselPanel::ImageCarouselPanel(wxWindow* parent, const wxSize& /*size*/)
    : wxPanel(parent, wxID_ANY, wxDefaultPosition, wxDefaultSize, wxTAB_TRAVERSAL | wxBORDER_NONE,
              "panel"),
      m_timer(this) {
  paint_only_in_paint_handler(this);
}

ImageCarouselPanel::~ImageCarouselPanel() = default;

void ImageCarouselPanel::LoadResources(const std::string& json_utf8) {
  const std::string folder = get_exe_dir() + "resource" + get_path_separator();
  try {
    // Comments in the text are not accepted, and parse errors throw into the catch below.
    const nlohmann::json carousel = nlohmann::json::parse(json_utf8, nullptr, true, false);
    m_interval = read_tickcount(carousel.at("tickcount"));
    // The bad period stays stored, so Start will not run the timer.
    if (m_interval <= 0) {
      TARVO_ASSERT_FAIL();
      return;
    }
    // A missing "res" key is not an error: the panel simply stays white.
    if (!carousel.contains("res")) return;
    const nlohmann::json& res = carousel.at("res");
    if (!res.is_array()) throw std::invalid_argument("res is not an array");
    for (const nlohmann::json& element : res) {
      const std::string img = element.at("img").get<std::string>();
      // A missing or unreadable file still adds an item, with an invalid bitmap that OnPaint
      // leaves white.
      const wxBitmap bitmap = load_picture(wxString(to_wide(folder + img)));
      const std::string url = element.at("url").get<std::string>();
      // Items are appended and never cleared, so a second call adds to the first call's list.
      m_items.push_back(CarouselItem{bitmap, url});
    }
  } catch (const std::exception&) {
    log_write(LOG_ERROR, "carouse resource error");
  }
}

void ImageCarouselPanel::Start() {
  Refresh();
  if (m_interval <= 0) return;
  m_timer.Start(m_interval, wxTIMER_CONTINUOUS);
}

void ImageCarouselPanel::OpenCurrentUrl(wxCommandEvent& /*event*/) {
  if (m_index < m_items.size()) {
    wxLaunchDefaultBrowser(wxString::FromUTF8(m_items[m_index].url));
    return;
  }
  TARVO_ASSERT_FAIL();
}

void ImageCarouselPanel::OnTimer(wxTimerEvent& /*event*/) {
  if (m_items.empty()) return;
  // With three items, the index runs 0, 1, 2, 0.
  m_index = static_cast<std::uint32_t>((m_index + 1) % m_items.size());
  Refresh();
}

void ImageCarouselPanel::OnPaint(wxPaintEvent& /*event*/) {
  wxAutoBufferedPaintDC dc(this);
  // The whole client area is painted white first, so an empty list or a picture that cannot be
  // drawn shows plain white.
  dc.SetBrush(*wxWHITE_BRUSH);
  dc.SetPen(*wxTRANSPARENT_PEN);
  dc.DrawRectangle(GetClientRect());
  if (m_items.empty() || m_index >= m_items.size()) return;
  const wxBitmap& bitmap = m_items[m_index].bitmap;
  // A picture that did not load has no size to scale by: the panel stays white.
  if (!bitmap.IsOk() || bitmap.GetWidth() <= 0 || bitmap.GetHeight() <= 0) return;
  std::unique_ptr<wxGraphicsContext> gc(wxGraphicsContext::Create(dc));
  if (!gc) return;
  const wxGraphicsBitmap picture = gc->CreateBitmap(bitmap);
  const wxSize client = GetClientSize();
  const CoverRect r = carousel_cover_rect(client.GetWidth(), client.GetHeight(), bitmap.GetWidth(),
                                          bitmap.GetHeight());
  gc->DrawBitmap(picture, r.x, r.y, r.width, r.height);
}
