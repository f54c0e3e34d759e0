#include "mainframe/main_frame.h"

#include "mainframe/installer_state.h"

// Placeholder until the frame is built: links the pages that call it.
MainFrame::MainFrame(const wxString& title) : wxFrame(nullptr, wxID_ANY, title) {}
void MainFrame::SetInstallDir(const wxString&) {}
void MainFrame::AskOverwrite() {}
void MainFrame::ShowDowngradeDialog() {}
void MainFrame::StartSilently() {}
int MainFrame::GetStatus() const { return g_state; }
void MainFrame::Resize(bool) {}
void MainFrame::ShowCloseButton(bool, bool) {}
void MainFrame::ResetButtonHover() {}
