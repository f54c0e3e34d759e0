#pragma once

#include <wx/bitmap.h>
#include <wx/dialog.h>

class wxBoxSizer;
class TransparentCheckBox;

// Kinds of message dialog, fixed at construction.
enum DialogKind : int {
  DK_CONFIRM = 0,              // quit question: OK white, Cancel blue
  DK_CONFIRM_WITH_OPTION = 1,  // overwrite question: OK blue, Cancel white, viewer option
  DK_NOTICE = 2,               // downgrade notice: one "知道了" button
};

// The installer's message box: a borderless, rounded, 464 x 212 dialog on a
// white picture with a top bar (logo, title, close button), the message, for
// the overwrite question on 64-bit systems a check box that starts checked,
// and one or two picture buttons. ShowModal returns wxID_OK for the OK
// button and wxID_CANCEL for Cancel and the close button. Its pictures come
// from the resource folder next to the program, as the window's do, whatever
// the process's current folder. The creator owns it (usually a local
// object); UI thread only.
class CommonDialog : public wxDialog {
 public:
  CommonDialog(wxWindow* parent, const wxString& title, const wxString& message, int kind);
  ~CommonDialog() override;

  // The check box's state after ShowModal; false without a check box.
  bool IsImageViewerChecked() const;

  TransparentCheckBox* m_checkboxImgViewer = nullptr;

 private:
  void Init(const wxString& title, const wxString& message, int kind);
  wxBoxSizer* CreateTopBar(const wxString& title);
  wxBoxSizer* CreateBody(const wxString& message, int kind);
  wxBoxSizer* CreateButtons(int kind);
  void OnPaint(wxPaintEvent& event);

  wxBitmap m_bgBitmap;
};
