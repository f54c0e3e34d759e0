#pragma once

#include <cstddef>
#include <string>

namespace tarvo::platform {

// UTF-8 bytes to the platform's wide text. Every invalid sequence becomes
// U+FFFD, as the Windows converter does without flags. No NUL is expected.
[[nodiscard]] std::wstring utf8_to_wide(const char* bytes, std::size_t length);

// Wide text, up to its first NUL, to UTF-8. Unpaired surrogates and values
// outside Unicode become U+FFFD.
[[nodiscard]] std::string wide_to_utf8(const std::wstring& text);

}  // namespace tarvo::platform
