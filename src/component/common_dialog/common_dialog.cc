/*
 * Builds the installer's message box. The constructor creates a borderless shaped dialog, and Init
 * loads the white background picture before any child is made, since every child is handed that
 * picture to paint its piece of it. Init then cuts the rounded shape and stacks the top bar, the
 * message body and the button row in a vertical sizer, with equal stretch spacers keeping the body
 * midway. The kind decides the message area, the optional check box, the button styles and the
 * bottom margin.
 */
#include "component/common_dialog/common_dialog.h"

#include <algorithm>
#include <memory>

#include <wx/dcbuffer.h>
#include <wx/graphics.h>
#include <wx/sizer.h>

#include "base/common/os_info.h"
#include "component/picture.h"
#include "component/transparent_bitmap_button.h"
#include "component/transparent_check_box.h"
#include "component/transparent_paint.h"
#include "component/transparent_text.h"
#include "component/ui_font.h"
#include "component/ui_text.h"

namespace {

struct ButtonStyle {
  const char* normal;
  const char* hover;
  wxColour text;
};

const ButtonStyle kWhiteStyle{"resource/white_btn_bg.png", "resource/white_btn_bg_hover.png",
                              wxColour(0, 149, 255)};
const ButtonStyle kBlueStyle{"resource/blue_btn_bg.png", "resource/blue_btn_bg_hover.png",
                             wxColour(255, 255, 255)};

}  // namespace

CommonDialog::CommonDialog(wxWindow* parent, const wxString& title, const wxString& message,
                           int kind) {
  // With no border, the client area is the full 464 x 212, and Init cuts the rounded shape to that
  // size.
  wxDialog::Create(parent, wxID_ANY, title, wxDefaultPosition, wxSize(464, 212),
                   wxBORDER_NONE | wxFRAME_SHAPED, "dialog");
  Bind(wxEVT_PAINT, &CommonDialog::OnPaint, this);
  Init(title, message, kind);
}

CommonDialog::~CommonDialog() = default;

bool CommonDialog::IsImageViewerChecked() const {
  return m_checkboxImgViewer != nullptr && m_checkboxImgViewer->m_checked;
}

void CommonDialog::Init(const wxString& title, const wxString& message, int kind) {
  // This must come first: each Create* call hands this bitmap to its children, so loading it
  // afterwards would leave them holding an invalid picture, which their background painting turns
  // into plain white.
  m_bgBitmap = load_resource_picture("resource/white_bg.png");
  paint_only_in_paint_handler(this);

  // The context has no DC and is used only to build the path. If none can be created, the dialog
  // keeps its rectangular outline.
  std::unique_ptr<wxGraphicsContext> measure(wxGraphicsContext::Create());
  if (measure) {
    measure->SetAntialiasMode(wxANTIALIAS_DEFAULT);
    wxGraphicsPath path = measure->CreatePath();
    const wxSize client = GetClientSize();
    path.AddRoundedRectangle(0, 0, client.GetWidth(), client.GetHeight(), 12.0);
    measure.reset();
    SetShape(path);
  }

  auto* sizer = new wxBoxSizer(wxVERTICAL);
  sizer->Add(CreateTopBar(title), 0, wxEXPAND | wxLEFT | wxRIGHT | wxTOP, 4);
  sizer->AddStretchSpacer(1);
  // Box sizers ignore alignment along their own direction (and the toolkit
  // asserts on it), so only the alignment that acts is given.
  sizer->Add(CreateBody(message, kind), 0, wxALIGN_CENTER_HORIZONTAL | wxLEFT | wxRIGHT, 16);
  sizer->AddStretchSpacer(1);
  // The quit question sits 24 px above the bottom edge; the other kinds sit 14 px above it.
  sizer->Add(CreateButtons(kind), 0, wxEXPAND | wxBOTTOM, kind == DK_CONFIRM ? 24 : 14);
  SetSizer(sizer);
  Centre(wxBOTH);
}

wxBoxSizer* CommonDialog::CreateTopBar(const wxString& title) {
  auto* bar = new wxBoxSizer(wxHORIZONTAL);
  bar->AddSpacer(16);
  // The logo is a button only for its transparent painting; nothing here binds its clicks.
  auto* logo = new TransparentBitmapButton(this, wxID_ANY, m_bgBitmap,
                                           load_resource_picture("resource/logo.png"), wxNullBitmap,
                                           wxString(), wxDefaultPosition, wxSize(22, 18));
  bar->Add(logo, 0, wxALIGN_CENTER_VERTICAL | wxTOP, 9);
  bar->AddSpacer(4);
  auto* caption = new TransparentText(this, wxID_ANY, title, m_bgBitmap);
  caption->SetForegroundColour(wxColour(3, 11, 26));
  caption->SetFont(make_ui_font(10, 700));
  bar->Add(caption, 0, wxALIGN_CENTER_VERTICAL | wxTOP, 9);
  bar->AddStretchSpacer(1);
  auto* close = new TransparentBitmapButton(
      this, wxID_ANY, m_bgBitmap, load_resource_picture("resource/close.png"),
      load_resource_picture("resource/close_hover.png"), wxString(), wxPoint(0, 0), wxSize(16, 16));
  close->SetCursor(wxCursor(wxCURSOR_HAND));
  // Ends the dialog as Cancel. When the dialog is shown modeless, the click does nothing.
  close->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) {
    if (IsModal()) EndModal(wxID_CANCEL);
  });
  bar->Add(close, 0, wxRIGHT | wxTOP, 14);
  return bar;
}

wxBoxSizer* CommonDialog::CreateBody(const wxString& message, int kind) {
  auto* body = new wxBoxSizer(wxVERTICAL);
  // Only the notice gets a fixed 310 x 60 area; the other kinds size the text to its content.
  const wxSize message_size = kind == DK_NOTICE ? wxSize(310, 60) : wxDefaultSize;
  auto* text = new TransparentText(this, wxID_ANY, message, m_bgBitmap, wxDefaultPosition,
                                   message_size);
  text->SetForegroundColour(wxColour(73, 83, 102));
  text->SetFont(make_ui_font(12, 400));
  if (kind == DK_NOTICE) {
    // The notice's area is meant to hold its two lines; where the font that
    // stands in for the face asked for runs wider, the area grows rather
    // than cutting the line off.
    const wxSize best = text->GetBestSize();
    text->SetMinSize(wxSize(std::max(310, best.GetWidth()), std::max(60, best.GetHeight())));
  }
  body->Add(text, 0, wxALIGN_CENTER_HORIZONTAL | wxBOTTOM, 8);

  // The option appears only for the overwrite question on 64-bit Windows. Otherwise
  // m_checkboxImgViewer stays null and IsImageViewerChecked reports false.
  if (kind == DK_CONFIRM_WITH_OPTION && is64BitWindows()) {
    m_checkboxImgViewer = new TransparentCheckBox(
        this, wxID_ANY, wxString::FromUTF8("将[Pictavo]设为默认图片查看器"),
        load_resource_picture("resource/checkbox_unchecked.png"),
        load_resource_picture("resource/checkbox_checked.png"), m_bgBitmap, wxDefaultPosition,
        wxDefaultSize, wxBORDER_NONE);
    m_checkboxImgViewer->SetFont(make_ui_font(10, 400));
    m_checkboxImgViewer->SetCursor(wxCursor(wxCURSOR_HAND));
    m_checkboxImgViewer->SetForegroundColour(secondary_text_colour());
    m_checkboxImgViewer->SetValue(true);
    body->Add(m_checkboxImgViewer, 0, wxALIGN_CENTER_HORIZONTAL | wxTOP, 4);
  }
  return body;
}

wxBoxSizer* CommonDialog::CreateButtons(int kind) {
  // The overwrite question swaps the colours so that OK is the blue button; the quit question
  // keeps Cancel blue.
  const bool swapped = kind == DK_CONFIRM_WITH_OPTION;
  const ButtonStyle& ok_style = swapped ? kBlueStyle : kWhiteStyle;
  const ButtonStyle& cancel_style = swapped ? kWhiteStyle : kBlueStyle;

  // Every button is 128 x 36 with its style's two pictures. The ids wxID_OK and wxID_CANCEL are
  // what give ShowModal its result.
  auto make_button = [this](wxWindowID id, const ButtonStyle& style, const wxString& label) {
    auto* button = new TransparentBitmapButton(this, id, m_bgBitmap,
                                               load_resource_picture(style.normal),
                                               load_resource_picture(style.hover), label,
                                               wxDefaultPosition, wxSize(128, 36));
    button->SetCursor(wxCursor(wxCURSOR_HAND));
    button->SetTextColour(style.text);
    button->SetLabelFont(make_ui_font(12, 500));
    return button;
  };

  auto* row = new wxBoxSizer(wxHORIZONTAL);
  const wxString ok_label = wxString::FromUTF8(kind == DK_NOTICE ? "知道了" : "确定");
  auto* ok = make_button(wxID_OK, ok_style, ok_label);
  // The notice has only its OK button, centred between two equal stretch spacers.
  if (kind == DK_NOTICE) {
    row->AddStretchSpacer(1);
    // Expanding to the row's height, which is the button's own; the two
    // alignments would be overridden by it.
    row->Add(ok, 0, wxEXPAND, 0);
    row->AddStretchSpacer(1);
    return row;
  }
  auto* cancel = make_button(wxID_CANCEL, cancel_style, wxString::FromUTF8("取消"));
  row->AddStretchSpacer(1);
  // The other kinds put OK to the left of Cancel, with 8 px around each, centred by the outer
  // spacers.
  row->Add(ok, 0, wxALL, 8);
  row->Add(cancel, 0, wxALL, 8);
  row->AddStretchSpacer(1);
  return row;
}

void CommonDialog::OnPaint(wxPaintEvent&) {
  // Buffered so the white fill and the picture appear together rather than in two visible steps.
  wxAutoBufferedPaintDC dc(this);
  paint_white_then_picture(dc, this, m_bgBitmap);
}
