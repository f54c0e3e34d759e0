#include "downloadpanel/download_panel.h"

#include "mainframe/installer_state.h"

// Placeholder until the page is built.
DownloadPanel::DownloadPanel(wxWindow* parent, const wxPoint& position, const wxSize& size)
    : wxPanel(parent, wxID_ANY, position, size) {}
void DownloadPanel::StartDownload(const std::string&, bool, bool, bool) {}
void DownloadPanel::CancelDownload() {}
int DownloadPanel::GetStatus() const { return g_state; }
