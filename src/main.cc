#include <wx/app.h>
#include <wx/log.h>

#include "app/installer_app.h"

wxIMPLEMENT_APP_NO_MAIN(TarvoSkorvelInstallApp);

int main(int argc, char** argv) {
  // A release program: no assertion dialogs, the toolkit logs at Info.
  wxSetAssertHandler(nullptr);
  wxLog::SetLogLevel(wxLOG_Info);
  return wxEntry(argc, argv);
}
