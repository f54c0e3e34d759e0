#pragma once

#include <string>

// The folder the set-up page offers first: the user's roaming
// application-data folder + "tarvo" + "TarvoSkorvel", joined with the path
// separator, as UTF-8. The application-data folder is created when missing
// (it always exists on Windows); the two folders below it are neither
// created nor checked. Empty when the application-data folder cannot be
// found. Any thread.
std::string get_default_install_dir();
