// Draws the installer's interface pictures and its window icon from code
// and writes them into the folder given (the repo's resource/). Run through
// tools/draw-resources.sh, which builds it and gives it an X server (the
// toolkit's text rendering needs one).
//
// Pixel sizes follow the window's layout: the frame is 880 x 532 (568 with
// its options open), the dialog 464 x 212, the progress picture area
// 872 x 416.

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <wx/app.h>
#include <wx/brush.h>
#include <wx/pen.h>
#include <wx/graphics.h>
#include <wx/image.h>
#include <wx/init.h>
#include <wx/mstream.h>
#include <wx/wfstream.h>

namespace {

using Draw = std::function<void(wxGraphicsContext&)>;

// The shared palette: kBlue is the accent for hover borders, ticks and arrows, kCyan the light end
// of the mark's gradient, kInk the dark title text, kGrey idle icons and secondary text, kLine the
// idle border of the folder field.
const wxColour kBlue(0, 149, 255);
const wxColour kCyan(113, 230, 254);
const wxColour kInk(3, 11, 26);
const wxColour kGrey(129, 137, 153);
const wxColour kLine(226, 230, 236);
// Every font call asks for this face; no other face is named anywhere here.
const char* const kFace = "WenQuanYi Micro Hei";

// Output folder; main sets it before any drawing, and both save and draw_icon build their paths
// from it.
std::string g_out;

// Turns pen info into a graphics pen and makes it current; every later stroke on this context uses
// it until the next pen or SetPen call.
void pen(wxGraphicsContext& gc, const wxGraphicsPenInfo& info) { gc.SetPen(gc.CreatePen(info)); }

// Blank canvas: opaque white colour under zero alpha, so every pixel that no drawing touches stays
// fully transparent in the PNG.
wxImage canvas(int w, int h) {
  wxImage image(w, h);
  image.InitAlpha();
  unsigned char* rgb = image.GetData();
  unsigned char* alpha = image.GetAlpha();
  // The RGB buffer holds three bytes per pixel and the alpha buffer one, hence 3 * i against i.
  for (int i = 0; i < w * h; ++i) {
    rgb[3 * i] = rgb[3 * i + 1] = rgb[3 * i + 2] = 255;
    alpha[i] = 0;
  }
  return image;
}

// Runs one drawing on a fresh transparent canvas and returns the finished image.
wxImage paint(int w, int h, const Draw& draw) {
  wxImage image = canvas(w, h);
  {
    // The context must be destroyed before the image is returned; the inner braces end its life
    // there, since returning earlier would hand back the blank canvas.
    std::unique_ptr<wxGraphicsContext> gc(wxGraphicsContext::Create(image));
    gc->SetAntialiasMode(wxANTIALIAS_DEFAULT);
    gc->SetInterpolationQuality(wxINTERPOLATION_BEST);
    draw(*gc);
  }  // the context writes its pixels back into the image here
  return image;
}

// Writes one PNG into the output folder and prints its name and size on success, for example
// "logo.png 88x72".
bool save(const std::string& name, const wxImage& image) {
  const std::string path = g_out + "/" + name;
  if (!image.SaveFile(wxString::FromUTF8(path), wxBITMAP_TYPE_PNG)) {
    std::fprintf(stderr, "cannot write %s\n", path.c_str());
    return false;
  }
  std::printf("%s %dx%d\n", name.c_str(), image.GetWidth(), image.GetHeight());
  return true;
}

// The size is a pixel height with width 0, so the toolkit picks the width for the face.
wxFont font(int pixels, wxFontWeight weight = wxFONTWEIGHT_NORMAL) {
  return wxFont(wxFontInfo(wxSize(0, pixels)).FaceName(kFace).Weight(weight));
}

// Fills without an outline; every call with r 0 is used as a plain filled rectangle.
void fill_round(wxGraphicsContext& gc, double x, double y, double w, double h, double r,
                const wxGraphicsBrush& brush) {
  gc.SetPen(*wxTRANSPARENT_PEN);
  gc.SetBrush(brush);
  gc.DrawRoundedRectangle(x, y, w, h, r);
}

// The callers pass coordinates offset by 0.5 and sizes one pixel smaller, so a 1-pixel line is
// centred on pixel centres and covers whole pixels; for a 464 x 212 picture that is 0.5, 0.5, 463,
// 211.
void stroke_round(wxGraphicsContext& gc, double x, double y, double w, double h, double r,
                  const wxColour& colour, double width = 1.0) {
  gc.SetBrush(*wxTRANSPARENT_BRUSH);
  pen(gc, wxGraphicsPenInfo(colour).Width(width));
  gc.DrawRoundedRectangle(x, y, w, h, r);
}

// Gradient along y only: the x of 0 at both ends means every pixel in a row gets the same colour.
wxGraphicsBrush vertical(wxGraphicsContext& gc, double y0, double y1, const wxColour& a,
                         const wxColour& b) {
  return gc.CreateLinearGradientBrush(0, y0, 0, y1, a, b);
}

// Gradient along x only, the counterpart of vertical.
wxGraphicsBrush horizontal(wxGraphicsContext& gc, double x0, double x1, const wxColour& a,
                           const wxColour& b) {
  return gc.CreateLinearGradientBrush(x0, 0, x1, 0, a, b);
}

// Centres by the measured extent and rounds to whole pixels so glyphs are not blurred across pixel
// boundaries; for the install text at cx 176, a width of 80 starts at x 136.
void text_centred(wxGraphicsContext& gc, const wxString& text, const wxFont& f,
                  const wxColour& colour, double cx, double cy) {
  gc.SetFont(f, colour);
  double w = 0, h = 0;
  gc.GetTextExtent(text, &w, &h);
  gc.DrawText(text, std::round(cx - w / 2), std::round(cy - h / 2));
}

// Needs at least one point, since points[0] is read unguarded; round caps and joins keep short
// strokes such as ticks and chevrons soft-ended.
void polyline(wxGraphicsContext& gc, const std::vector<wxPoint2DDouble>& points,
              const wxColour& colour, double width) {
  wxGraphicsPath path = gc.CreatePath();
  path.MoveToPoint(points[0]);
  for (size_t i = 1; i < points.size(); ++i) path.AddLineToPoint(points[i]);
  gc.SetBrush(*wxTRANSPARENT_BRUSH);
  pen(gc, wxGraphicsPenInfo(colour).Width(width).Cap(wxCAP_ROUND).Join(wxJOIN_ROUND));
  gc.StrokePath(path);
}

// The product mark: a cloud, its base on a rounded bar, in a blue gradient.
// (x, y, s): top-left and scale; the cloud is 1.0 wide and 0.72 high.
void cloud(wxGraphicsContext& gc, double x, double y, double s, const wxGraphicsBrush& brush) {
  // Three circles and a rounded bar overlap; the winding rule fills their union as one shape with
  // no holes where they cross.
  wxGraphicsPath path = gc.CreatePath();
  path.AddCircle(x + 0.30 * s, y + 0.46 * s, 0.22 * s);
  path.AddCircle(x + 0.56 * s, y + 0.34 * s, 0.30 * s);
  path.AddCircle(x + 0.78 * s, y + 0.50 * s, 0.20 * s);
  path.AddRoundedRectangle(x + 0.06 * s, y + 0.42 * s, 0.90 * s, 0.28 * s, 0.14 * s);
  gc.SetPen(*wxTRANSPARENT_PEN);
  gc.SetBrush(brush);
  gc.FillPath(path, wxWINDING_RULE);
}

void cloud_mark(wxGraphicsContext& gc, double x, double y, double s) {
  // The gradient runs diagonally across the mark's 1.0 by 0.72 box, cyan at the top left to blue
  // at the bottom right.
  cloud(gc, x, y, s, gc.CreateLinearGradientBrush(x, y, x + s, y + 0.72 * s, kCyan, kBlue));
  // An upward arrow through the cloud: storing into it.
  const double cx = x + 0.52 * s;
  // The shaft runs from 0.60 up to 0.30; the head below meets it at 0.30 and spreads 0.11 out and
  // down to each side, all at the same 0.075 stroke width.
  polyline(gc, {{cx, y + 0.60 * s}, {cx, y + 0.30 * s}}, *wxWHITE, 0.075 * s);
  polyline(gc, {{cx - 0.11 * s, y + 0.41 * s}, {cx, y + 0.30 * s}, {cx + 0.11 * s, y + 0.41 * s}},
           *wxWHITE, 0.075 * s);
}

// Drawn at 568 high, the frame's height with its options open, so one picture covers both heights.
bool draw_background() {
  // White, with pale-blue light in the upper corners below a white top band;
  // the lower part stays white, as do the controls drawn there without a
  // background picture.
  return save("background.png", paint(880, 568, [](wxGraphicsContext& gc) {
    fill_round(gc, 0, 0, 880, 568, 0, gc.CreateBrush(*wxWHITE_BRUSH));
    // Top 300 pixels fade from pale blue to white before the two corner glows are laid over them.
    fill_round(gc, 0, 0, 880, 300, 0,
               vertical(gc, 0, 300, wxColour(236, 246, 255), wxColour(255, 255, 255)));
    gc.SetPen(*wxTRANSPARENT_PEN);
    // Each glow's ellipse has the centre and radius of its radial gradient, here centre 90, 10 and
    // radius 300 for bounds -210 to 390 and -290 to 310, so the fade reaches transparent exactly
    // at the ellipse edge.
    gc.SetBrush(gc.CreateRadialGradientBrush(90, 10, 90, 10, 300, wxColour(214, 238, 255, 180),
                                             wxColour(255, 255, 255, 0)));
    gc.DrawEllipse(-210, -290, 600, 600);
    gc.SetBrush(gc.CreateRadialGradientBrush(820, 40, 820, 40, 260, wxColour(206, 246, 255, 160),
                                             wxColour(255, 255, 255, 0)));
    gc.DrawEllipse(560, -220, 520, 520);
    // The band of the minimise and close buttons (y 18 to 34) stays white:
    // they carry this picture over the progress page too, which is white.
    fill_round(gc, 0, 0, 880, 38, 0, gc.CreateBrush(*wxWHITE_BRUSH));
    fill_round(gc, 0, 38, 880, 42, 0,
               vertical(gc, 38, 80, wxColour(255, 255, 255, 255), wxColour(255, 255, 255, 0)));
  }));
}

// hover here has the same value as kInk.
bool draw_window_buttons() {
  const wxColour hover(3, 11, 26);
  auto minimise = [](const wxColour& c) {
    return paint(16, 16, [c](wxGraphicsContext& gc) {
      // Each 16 x 16 icon draws its strokes with 1.6 width; the close cross runs corner to corner
      // between 3.5 and 12.5.
      polyline(gc, {{3, 8.5}, {13, 8.5}}, c, 1.6);
    });
  };
  auto close = [](const wxColour& c) {
    return paint(16, 16, [c](wxGraphicsContext& gc) {
      polyline(gc, {{3.5, 3.5}, {12.5, 12.5}}, c, 1.6);
      polyline(gc, {{12.5, 3.5}, {3.5, 12.5}}, c, 1.6);
    });
  };
  // The && chain stops at the first failed save, leaving the later files unwritten.
  return save("minimize.png", minimise(kGrey)) && save("minimize_hover.png", minimise(hover)) &&
         save("close.png", close(kGrey)) && save("close_hover.png", close(wxColour(255, 81, 81)));
}

bool draw_dialog() {
  // Dialog panel: 12-pixel corners, a 44-pixel top band fading from pale blue to white, then a
  // one-pixel border over both.
  bool ok = save("white_bg.png", paint(464, 212, [](wxGraphicsContext& gc) {
    fill_round(gc, 0, 0, 464, 212, 12, gc.CreateBrush(*wxWHITE_BRUSH));
    fill_round(gc, 0, 0, 464, 44, 12,
               vertical(gc, 0, 44, wxColour(240, 248, 255), wxColour(255, 255, 255)));
    stroke_round(gc, 0.5, 0.5, 463, 211, 12, wxColour(214, 222, 232));
  }));
  // The white buttons keep a blue one-pixel border in both states; only the fill changes on hover.
  auto white_button = [](const wxColour& fill) {
    return paint(128, 36, [fill](wxGraphicsContext& gc) {
      fill_round(gc, 0.5, 0.5, 127, 35, 8, gc.CreateBrush(wxBrush(fill)));
      stroke_round(gc, 0.5, 0.5, 127, 35, 8, kBlue);
    });
  };
  auto blue_button = [](const wxColour& top, const wxColour& bottom) {
    return paint(128, 36, [top, bottom](wxGraphicsContext& gc) {
      fill_round(gc, 0, 0, 128, 36, 8, vertical(gc, 0, 36, top, bottom));
    });
  };
  // Each ok && save skips the remaining saves after a failure and keeps false.
  ok = ok && save("white_btn_bg.png", white_button(*wxWHITE));
  ok = ok && save("white_btn_bg_hover.png", white_button(wxColour(232, 245, 255)));
  ok = ok && save("blue_btn_bg.png", blue_button(wxColour(38, 165, 255), wxColour(0, 140, 242)));
  ok = ok && save("blue_btn_bg_hover.png",
                  blue_button(wxColour(84, 186, 255), wxColour(26, 160, 255)));
  return ok;
}

// The mark's box is 80 by 57.6 at 4, 8, leaving 4 pixels each side and 6.4 below.
bool draw_logo() {
  // 88 x 72: shown at its size on the set-up page, scaled to 22 x 18 in the
  // dialog's top bar.
  bool ok = save("logo.png", paint(88, 72, [](wxGraphicsContext& gc) {
    cloud_mark(gc, 4, 8, 80);
  }));
  ok = ok && save("logo_text.png", paint(140, 36, [](wxGraphicsContext& gc) {
    // The word mark is centred in its 140 x 36 picture at 70, 18, in bold 26-pixel type.
    text_centred(gc, wxString::FromUTF8("Tarvo网盘"), font(26, wxFONTWEIGHT_BOLD), kInk, 70, 18);
  }));
  ok = ok && save("ver_bg.png", paint(56, 20, [](wxGraphicsContext& gc) {
    // Pill shape: a radius of half the 20-pixel height rounds both ends fully.
    fill_round(gc, 0, 0, 56, 20, 10, gc.CreateBrush(wxBrush(wxColour(230, 245, 255))));
    stroke_round(gc, 0.5, 0.5, 55, 19, 9.5, wxColour(178, 221, 255));
  }));
  return ok;
}

bool draw_folder_field() {
  // The field keeps the same fill for idle and hover; only the border colour changes, kLine to
  // kBlue.
  auto field = [](const wxColour& border) {
    return paint(352, 40, [border](wxGraphicsContext& gc) {
      fill_round(gc, 0.5, 0.5, 351, 39, 8, gc.CreateBrush(wxBrush(wxColour(248, 250, 252))));
      stroke_round(gc, 0.5, 0.5, 351, 39, 8, border);
    });
  };
  auto folder = [](const wxColour& c) {
    return paint(20, 20, [c](wxGraphicsContext& gc) {
      // Outline of a folder with its tab at the top left; the separate line at y 9.5 marks the
      // front flap.
      wxGraphicsPath path = gc.CreatePath();
      path.MoveToPoint(2.5, 5);
      path.AddLineToPoint(2.5, 15.5);
      path.AddLineToPoint(17.5, 15.5);
      path.AddLineToPoint(17.5, 7);
      path.AddLineToPoint(9.5, 7);
      path.AddLineToPoint(7.5, 4.5);
      path.AddLineToPoint(3, 4.5);
      path.CloseSubpath();
      gc.SetBrush(*wxTRANSPARENT_BRUSH);
      pen(gc, wxGraphicsPenInfo(c).Width(1.5).Join(wxJOIN_ROUND));
      gc.StrokePath(path);
      polyline(gc, {{2.5, 9.5}, {17.5, 9.5}}, c, 1.5);
    });
  };
  return save("path.png", field(kLine)) && save("path_hover.png", field(kBlue)) &&
         save("open_dir.png", folder(kGrey)) && save("open_dir_hover.png", folder(kBlue));
}

// The ends of install.png's gradient, 56,196,255 and 0,140,255, both have red under 120, green
// under 200 and blue over 200, the test the bench's click tool uses for the install blue;
// install_disable's red of 188 and above fails it.
bool draw_install_button() {
  auto button = [](const wxColour& left, const wxColour& right) {
    return paint(352, 56, [left, right](wxGraphicsContext& gc) {
      fill_round(gc, 0, 0, 352, 56, 10, horizontal(gc, 0, 352, left, right));
      // Label centred at 176, 28, the middle of the 352 x 56 button.
      text_centred(gc, wxString::FromUTF8("立即安装"), font(20, wxFONTWEIGHT_BOLD), *wxWHITE,
                   176, 28);
    });
  };
  return save("install.png", button(wxColour(56, 196, 255), wxColour(0, 140, 255))) &&
         save("install_hover.png", button(wxColour(96, 212, 255), wxColour(30, 158, 255))) &&
         save("install_disable.png", button(wxColour(188, 226, 250), wxColour(170, 212, 245)));
}

bool draw_customise_toggle() {
  // One picture per combination of colour and state: the label at x 2, vertically centred, and a
  // chevron centred at 52, 10.
  auto toggle = [](const wxColour& c, bool open) {
    return paint(62, 20, [c, open](wxGraphicsContext& gc) {
      gc.SetFont(font(13), c);
      double w = 0, h = 0;
      gc.GetTextExtent(wxString::FromUTF8("自定义"), &w, &h);
      gc.DrawText(wxString::FromUTF8("自定义"), 2, std::round((20 - h) / 2));
      const double x = 52, y = 10;
      if (open) {
        // Open points the chevron up, its apex at y 8; closed points it down, apex at y 12.
        polyline(gc, {{x - 4, y + 2}, {x, y - 2}, {x + 4, y + 2}}, c, 1.4);
      } else {
        polyline(gc, {{x - 4, y - 2}, {x, y + 2}, {x + 4, y - 2}}, c, 1.4);
      }
    });
  };
  return save("customize.png", toggle(kGrey, false)) &&
         save("customize_hover.png", toggle(kBlue, false)) &&
         save("customize_expanded.png", toggle(kGrey, true)) &&
         save("customize_expanded_hover.png", toggle(kBlue, true));
}

bool draw_check_boxes() {
  // The unchecked box is outlined in grey on white; the checked one is filled blue over its full
  // 14 pixels with a white tick.
  bool ok = save("checkbox_unchecked.png", paint(14, 14, [](wxGraphicsContext& gc) {
    fill_round(gc, 0.5, 0.5, 13, 13, 3, gc.CreateBrush(*wxWHITE_BRUSH));
    stroke_round(gc, 0.5, 0.5, 13, 13, 3, wxColour(190, 197, 209));
  }));
  ok = ok && save("checkbox_checked.png", paint(14, 14, [](wxGraphicsContext& gc) {
    fill_round(gc, 0, 0, 14, 14, 3, gc.CreateBrush(wxBrush(kBlue)));
    polyline(gc, {{3.5, 7.2}, {6, 9.8}, {10.8, 4.4}}, *wxWHITE, 1.7);
  }));
  return ok;
}

bool draw_finish_picture() {
  // Halo and disc share the centre 160, 70, radii 60 and 40, and both lines of text are centred on
  // x 160, half the 320 width.
  return save("start_bg.png", paint(320, 220, [](wxGraphicsContext& gc) {
    gc.SetPen(*wxTRANSPARENT_PEN);
    gc.SetBrush(gc.CreateBrush(wxBrush(wxColour(236, 246, 255))));
    gc.DrawEllipse(100, 10, 120, 120);
    // The gradient spans exactly the disc's bounding box, 120, 30 to 200, 110.
    gc.SetBrush(gc.CreateLinearGradientBrush(120, 30, 200, 110, kCyan, kBlue));
    gc.DrawEllipse(120, 30, 80, 80);
    polyline(gc, {{142, 71}, {155, 84}, {179, 58}}, *wxWHITE, 6);
    text_centred(gc, wxString::FromUTF8("安装完成"), font(22, wxFONTWEIGHT_BOLD), kInk, 160, 160);
    text_centred(gc, wxString::FromUTF8("正在启动Tarvo网盘..."), font(14), kGrey, 160, 194);
  }));
}

// One picture of the progress page's carousel: a soft gradient, a large
// mark on the right and two lines of text on the left.
wxImage slide(const wxColour& top, const wxColour& bottom, const char* title, const char* line,
              const std::function<void(wxGraphicsContext&)>& mark) {
  // Capturing by reference holds because paint runs the drawing before slide returns.
  return paint(872, 416, [&](wxGraphicsContext& gc) {
    fill_round(gc, 0, 0, 872, 416, 0,
               gc.CreateLinearGradientBrush(0, 0, 872, 416, top, bottom));
    gc.SetPen(*wxTRANSPARENT_PEN);
    // Two translucent white circles, alpha 90 and 60, lighten the gradient behind the mark; the
    // mark is drawn last so it sits above them.
    gc.SetBrush(gc.CreateBrush(wxBrush(wxColour(255, 255, 255, 90))));
    gc.DrawEllipse(520, 40, 340, 340);
    gc.SetBrush(gc.CreateBrush(wxBrush(wxColour(255, 255, 255, 60))));
    gc.DrawEllipse(-80, 300, 260, 260);
    gc.SetFont(font(40, wxFONTWEIGHT_BOLD), kInk);
    gc.DrawText(wxString::FromUTF8(title), 96, 150);
    gc.SetFont(font(20), wxColour(73, 83, 102));
    gc.DrawText(wxString::FromUTF8(line), 98, 216);
    mark(gc);
  });
}

bool draw_carousel() {
  bool ok = save("carousel_1.png",
                 slide(wxColour(234, 246, 255), wxColour(206, 236, 255), "海量空间 随心存储",
                       "照片、文档、视频，一处安放", [](wxGraphicsContext& gc) {
                         // Box 570 to 810 across, so the cloud is centred on x 690 like the other
                         // two slides' marks.
                         cloud_mark(gc, 570, 110, 240);
                       }));
  ok = ok && save("carousel_2.png",
                  slide(wxColour(232, 252, 255), wxColour(200, 240, 250), "多端同步 实时更新",
                        "电脑与手机之间，文件自动同步", [](wxGraphicsContext& gc) {
                          // Two arrows chasing round a circle.
                          const double cx = 690, cy = 210, r = 90;
                          wxGraphicsPath arc = gc.CreatePath();
                          // With y pointing down, angles grow clockwise on screen: 1.10 to 1.85 pi
                          // is an arc above the centre and 0.10 to 0.85 pi its mirror below.
                          arc.AddArc(cx, cy, r, M_PI * 1.10, M_PI * 1.85, true);
                          wxGraphicsPath arc2 = gc.CreatePath();
                          arc2.AddArc(cx, cy, r, M_PI * 0.10, M_PI * 0.85, true);
                          gc.SetBrush(*wxTRANSPARENT_BRUSH);
                          pen(gc, wxGraphicsPenInfo(kBlue).Width(22).Cap(wxCAP_ROUND));
                          gc.StrokePath(arc);
                          pen(gc, wxGraphicsPenInfo(wxColour(56, 196, 255)).Width(22).Cap(wxCAP_ROUND));
                          gc.StrokePath(arc2);
                          // Each head sits at its arc's end angle so the two arrows chase each
                          // other clockwise.
                          const double a = M_PI * 1.85, b = M_PI * 0.85;
                          auto head = [&](double angle, const wxColour& c) {
                            const double hx = cx + r * std::cos(angle), hy = cy + r * std::sin(angle);
                            // t is the unit tangent in the direction of growing angle and n the
                            // outward radial; the head's tip lies 34 along t and its 60-wide base
                            // spans 30 either side along n, wider than the 22-pixel stroke.
                            const double tx = -std::sin(angle), ty = std::cos(angle);
                            const double nx = std::cos(angle), ny = std::sin(angle);
                            wxGraphicsPath p = gc.CreatePath();
                            p.MoveToPoint(hx + tx * 34, hy + ty * 34);
                            p.AddLineToPoint(hx + nx * 30, hy + ny * 30);
                            p.AddLineToPoint(hx - nx * 30, hy - ny * 30);
                            p.CloseSubpath();
                            gc.SetPen(*wxTRANSPARENT_PEN);
                            gc.SetBrush(gc.CreateBrush(wxBrush(c)));
                            gc.FillPath(p);
                          };
                          head(a, kBlue);
                          head(b, wxColour(56, 196, 255));
                        }));
  ok = ok && save("carousel_3.png",
                  slide(wxColour(238, 244, 255), wxColour(214, 226, 255), "安全加密 放心分享",
                        "传输全程加密，分享链接可设有效期", [](wxGraphicsContext& gc) {
                          // A shield with a check mark.
                          wxGraphicsPath p = gc.CreatePath();
                          // Symmetric about x 690: top at 90, shoulders at 120 on x 590 and 790,
                          // point at 340; the gradient spans that same bounding box.
                          p.MoveToPoint(690, 90);
                          p.AddCurveToPoint(740, 120, 780, 120, 790, 120);
                          p.AddCurveToPoint(790, 240, 760, 300, 690, 340);
                          p.AddCurveToPoint(620, 300, 590, 240, 590, 120);
                          p.AddCurveToPoint(600, 120, 640, 120, 690, 90);
                          p.CloseSubpath();
                          gc.SetPen(*wxTRANSPARENT_PEN);
                          gc.SetBrush(gc.CreateLinearGradientBrush(590, 90, 790, 340, kCyan, kBlue));
                          gc.FillPath(p);
                          polyline(gc, {{650, 215}, {680, 245}, {735, 185}}, *wxWHITE, 16);
                        }));
  return ok;
}

// The window icon: the mark on a white rounded square, at each size the
// shell asks for. Entries are PNG data, as icon files allow since Vista.
bool draw_icon() {
  // Ten entries; the directory is written in this order.
  const int sizes[] = {16, 20, 24, 32, 40, 48, 64, 96, 128, 256};
  std::vector<std::pair<int, std::vector<unsigned char>>> entries;
  for (int s : sizes) {
    wxImage image = paint(s, s, [s](wxGraphicsContext& gc) {
      // Icons of 24 pixels or less use the whole square; larger ones keep a 4 percent margin, 1.28
      // pixels at 32.
      const double inset = s <= 24 ? 0.0 : s * 0.04;
      fill_round(gc, inset, inset, s - 2 * inset, s - 2 * inset, s * 0.22,
                 gc.CreateBrush(*wxWHITE_BRUSH));
      stroke_round(gc, inset + 0.5, inset + 0.5, s - 2 * inset - 1, s - 2 * inset - 1, s * 0.22,
                   wxColour(206, 226, 246), s >= 64 ? s / 64.0 : 0.8);
      const double m = s * 0.84;
      // The mark is 84 percent of the icon, centred and then raised by 2 percent of s; at 32 that
      // is 26.88 wide at 2.56, 5.68.
      cloud_mark(gc, (s - m) / 2, (s - m * 0.72) / 2 - s * 0.02, m);
    });
    wxMemoryOutputStream png;
    if (!image.SaveFile(png, wxBITMAP_TYPE_PNG)) return false;
    std::vector<unsigned char> bytes(png.GetLength());
    png.CopyTo(bytes.data(), bytes.size());
    entries.emplace_back(s, std::move(bytes));
  }
  std::vector<unsigned char> file;
  // ICO fields are little-endian, low byte first; u32 writes its low half first.
  auto u16 = [&file](unsigned v) {
    file.push_back(v & 0xff);
    file.push_back((v >> 8) & 0xff);
  };
  auto u32 = [&](std::uint32_t v) {
    u16(v & 0xffff);
    u16(v >> 16);
  };
  // The header is reserved 0, type 1 and the entry count, 6 bytes, followed by one 16-byte
  // directory entry per image, so the first image starts at 6 + 16 n.
  u16(0);
  u16(1);  // icon
  u16(static_cast<unsigned>(entries.size()));
  std::uint32_t offset = 6 + 16 * static_cast<std::uint32_t>(entries.size());
  for (const auto& [s, bytes] : entries) {
    // A width or height byte of 0 stands for 256, as 256 does not fit in a byte.
    file.push_back(s >= 256 ? 0 : s);
    file.push_back(s >= 256 ? 0 : s);
    file.push_back(0);  // no palette
    file.push_back(0);
    u16(1);   // planes
    u16(32);  // bits per pixel
    u32(static_cast<std::uint32_t>(bytes.size()));
    u32(offset);
    // Each entry's offset is the previous one plus its length, so the image data must be appended
    // in the same order as the directory, which the next loop does.
    offset += static_cast<std::uint32_t>(bytes.size());
  }
  for (const auto& entry : entries) file.insert(file.end(), entry.second.begin(), entry.second.end());
  const std::string path = g_out + "/main.ico";
  FILE* out = std::fopen(path.c_str(), "wb");
  if (out == nullptr) return false;
  // Both the write and the close must succeed for the icon to count as written.
  const bool written = std::fwrite(file.data(), 1, file.size(), out) == file.size();
  return std::fclose(out) == 0 && written;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s OUTPUT_FOLDER\n", argv[0]);
    return 2;
  }
  g_out = argv[1];
  // The toolkit needs an application object before wxEntryStart.
  wxApp::SetInstance(new wxApp());
  if (!wxEntryStart(argc, argv)) {
    std::fprintf(stderr, "cannot start the toolkit (no X server?)\n");
    return 2;
  }
  // Registers the PNG handler that SaveFile uses in save and draw_icon.
  wxInitAllImageHandlers();
  // Runs in this order and stops at the first step that fails; wxEntryCleanup still runs, and main
  // returns 1 rather than the 2 used for a usage or toolkit error.
  const bool ok = draw_background() && draw_window_buttons() && draw_dialog() && draw_logo() &&
                  draw_folder_field() && draw_install_button() && draw_customise_toggle() &&
                  draw_check_boxes() && draw_finish_picture() && draw_carousel() && draw_icon();
  wxEntryCleanup();
  return ok ? 0 : 1;
}
