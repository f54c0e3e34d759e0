#pragma once

#include <string>

// Sends one analytics event (type, and value when non-empty) and waits for
// it, up to a few seconds; the outcome is ignored and never reported. Call
// on the UI thread, after curl_global_init.
void sendLog(const std::string& type, const std::string& value);
