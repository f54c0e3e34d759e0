#pragma once

#include <string>

#include "base/download_manager/download_job.h"

// The download engine session's options: the log, the certificates and the
// folder handed in, and every setting where the installer's choice differs
// from the engine's default. The session reads no configuration file of
// the user's (no-conf), so each other setting is the engine's default.
EngineOptions engine_session_options(const std::string& log_file, const std::string& ca_certificate,
                                     const std::string& download_folder);
