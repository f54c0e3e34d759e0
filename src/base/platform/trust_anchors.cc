#include "base/platform/trust_anchors.h"

#include <algorithm>

namespace tarvo::platform {
namespace {

int base64_value(char c) {
  if (c >= 'A' && c <= 'Z') return c - 'A';
  if (c >= 'a' && c <= 'z') return c - 'a' + 26;
  if (c >= '0' && c <= '9') return c - '0' + 52;
  if (c == '+') return 62;
  if (c == '/') return 63;
  return -1;
}

// Base64 with line breaks and blanks between the characters; false for
// any other character or a broken end.
bool decode_base64(const std::string& text, std::string* out) {
  out->clear();
  unsigned bits = 0;
  int count = 0;
  int padding = 0;
  std::size_t characters = 0;
  for (char c : text) {
    if (c == '\n' || c == '\r' || c == ' ' || c == '\t') continue;
    if (c == '=') {
      ++padding;
      continue;
    }
    const int value = base64_value(c);
    if (value < 0 || padding > 0) return false;
    ++characters;
    bits = (bits << 6) | static_cast<unsigned>(value);
    count += 6;
    if (count >= 8) {
      count -= 8;
      out->push_back(static_cast<char>((bits >> count) & 0xFF));
    }
  }
  // A last group of one character is no byte; left-over bits are only the
  // zero padding of the last group.
  return characters % 4 != 1 && padding <= 2 && count < 8 && (bits & ((1u << count) - 1)) == 0 && !out->empty();
}

}  // namespace

std::vector<std::string> pem_certificates(const std::string& pem_text) {
  static const std::string kBegin = "-----BEGIN CERTIFICATE-----";
  static const std::string kEnd = "-----END CERTIFICATE-----";
  std::vector<std::string> result;
  std::size_t at = 0;
  for (;;) {
    const std::size_t begin = pem_text.find(kBegin, at);
    if (begin == std::string::npos) break;
    const std::size_t body = begin + kBegin.size();
    const std::size_t end = pem_text.find(kEnd, body);
    if (end == std::string::npos) break;
    const std::size_t next_begin = pem_text.find(kBegin, body);
    at = end + kEnd.size();
    if (next_begin != std::string::npos && next_begin < end) {
      at = next_begin;  // a block without its end line: skip to the next one
      continue;
    }
    std::string der;
    if (decode_base64(pem_text.substr(body, end - body), &der)) result.push_back(std::move(der));
  }
  return result;
}

bool chain_reaches_trusted(const std::vector<std::string>& chain, const std::vector<std::string>& trusted) {
  return std::any_of(chain.begin(), chain.end(), [&](const std::string& certificate) {
    return !certificate.empty() && std::find(trusted.begin(), trusted.end(), certificate) != trusted.end();
  });
}

}  // namespace tarvo::platform
