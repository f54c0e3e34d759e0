#include "setpanel/set_panel.h"

// Placeholder until the page is built.
SetPanel::SetPanel(wxWindow* parent, const wxBitmap&, const wxPoint& position, const wxSize& size)
    : wxPanel(parent, wxID_ANY, position, size) {}
void SetPanel::SetInstallDir(const wxString&) {}
std::string SetPanel::GetInstallDir() const { return {}; }
bool SetPanel::IsDefaultViewerChecked() const { return false; }
bool SetPanel::IsOfficePluginChecked() const { return false; }
bool SetPanel::IsRestartExplorerChecked() const { return false; }
void SetPanel::SetDefaultViewerChecked(bool) {}
