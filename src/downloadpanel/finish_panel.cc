#include "downloadpanel/finish_panel.h"

// Placeholder until the page is built.
FinishPanel::FinishPanel(wxWindow* parent) : wxPanel(parent, wxID_ANY) {}
void FinishPanel::SetInstallDir(const std::string&) {}
void FinishPanel::StartTimer() {}
