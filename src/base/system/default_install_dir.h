#pragma once

#include <string>

// The folder the set-up page offers first: the user's roaming
// application-data folder + "tarvo" + "TarvoSkorvel", joined with the path
// separator, as UTF-8. Neither created nor checked; empty when the
// application-data folder cannot be found. Any thread.
std::string get_default_install_dir();
