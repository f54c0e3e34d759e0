#pragma once

#include <string>
#include <vector>

#include "support/test_server.h"

namespace tarvo::test {

// The analytics events the server received at "/api/analytics", oldest
// first, each as "type" or, with a value, "type=value" (percent-decoded).
std::vector<std::string> analytics_events(const TestServer& server);

}  // namespace tarvo::test
