#include <wx/app.h>
#include <wx/log.h>

#include "app/installer_app.h"
#include "base/platform/toolkit_environment.h"

wxIMPLEMENT_APP_NO_MAIN(TarvoSkorvelInstallApp);

int main(int argc, char** argv) {
  tarvo::platform::prepare_toolkit_environment();
  // A release program: no assertion dialogs, the toolkit logs at Info.
  wxSetAssertHandler(nullptr);
  wxLog::SetLogLevel(wxLOG_Info);
  return wxEntry(argc, argv);
}
