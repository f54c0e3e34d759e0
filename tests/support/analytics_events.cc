/*
 * Turns each request logged at "/api/analytics" into one event string by splitting its query on
 * '&', keeping the last "type=" and "value=" pairs and percent-decoding them.
 */
#include "support/analytics_events.h"

#include <cstdlib>

namespace tarvo::test {
namespace {

std::string percent_decoded(const std::string& text) {
  std::string out;
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '%' && i + 2 < text.size()) {
      // The two characters after '%' are read as hex, so "%3D" becomes '='; a '%' without two
      // characters after it is copied as is.
      out += static_cast<char>(std::strtol(text.substr(i + 1, 2).c_str(), nullptr, 16));
      i += 2;
    } else {
      out += text[i];
    }
  }
  return out;
}

}  // namespace

std::vector<std::string> analytics_events(const TestServer& server) {
  std::vector<std::string> events;
  for (const LoggedRequest& request : server.requests("/api/analytics")) {
    std::string type, value;
    for (size_t start = 0; start <= request.query.size();) {
      size_t end = request.query.find('&', start);
      if (end == std::string::npos) end = request.query.size();
      const std::string pair = request.query.substr(start, end - start);
      if (pair.rfind("type=", 0) == 0) type = percent_decoded(pair.substr(5));
      if (pair.rfind("value=", 0) == 0) value = percent_decoded(pair.substr(6));
      start = end + 1;
    }
    // A request with neither pair still adds an empty string.
    events.push_back(value.empty() ? type : type + "=" + value);
  }
  return events;
}

}  // namespace tarvo::test
