#pragma once

#include <cstddef>
#include <new>
#include <stdexcept>
#include <vector>

namespace tarvo::platform {

// Internal to the platform halves: the loop of read_regular_file over the
// system's read call. read_some(buffer, room) reads at most room bytes and
// returns how many, 0 at the end, or a negative number on failure. The
// size is only a hint: the file may change while it is read, so the read
// goes on to the end, one byte past the size showing it. More than
// max_bytes (by the hint or by what is read) fails before it is held. On
// success the bytes replace *bytes; on failure, or when they do not fit in
// memory, *bytes stays as it was. Never throws.
template <typename ReadSome>
bool read_to_end(std::size_t size_hint, ReadSome read_some, std::vector<char>* bytes, std::size_t max_bytes) {
  if (size_hint > max_bytes) return false;
  try {
    std::vector<char> contents(size_hint + 1);
    std::size_t used = 0;
    for (;;) {
      if (used > max_bytes) return false;
      if (used == contents.size()) contents.resize(contents.size() * 2);
      const long long n = read_some(contents.data() + used, contents.size() - used);
      if (n < 0) return false;
      if (n == 0) break;
      used += static_cast<std::size_t>(n);
    }
    contents.resize(used);
    bytes->swap(contents);
    return true;
  } catch (const std::bad_alloc&) {
    return false;
  } catch (const std::length_error&) {
    return false;
  }
}

}  // namespace tarvo::platform
