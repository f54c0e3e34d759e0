#pragma once

#include <utility>

namespace tarvo::platform {

// Owns one system handle and frees it with the object, so that no return
// between an open and its close leaks it. Move-only. Traits give the value
// that means "none" and how to free a real one:
//
//   struct Traits {
//     static T invalid();
//     static void free(T value);
//   };
//
// Each half of the layer instantiates it for its own handles (descriptors
// and DIR* here, HANDLE and HKEY on Windows).
template <typename T, typename Traits>
class ScopedGeneric {
 public:
  ScopedGeneric() = default;
  explicit ScopedGeneric(T value) : value_(value) {}
  ~ScopedGeneric() { reset(); }

  ScopedGeneric(ScopedGeneric&& other) noexcept : value_(other.release()) {}
  ScopedGeneric& operator=(ScopedGeneric&& other) noexcept {
    if (this != &other) reset(other.release());
    return *this;
  }
  ScopedGeneric(const ScopedGeneric&) = delete;
  ScopedGeneric& operator=(const ScopedGeneric&) = delete;

  bool is_valid() const { return value_ != Traits::invalid(); }
  T get() const { return value_; }

  // Frees the value held (if any) and takes `value` instead.
  void reset(T value = Traits::invalid()) {
    const T old = std::exchange(value_, value);
    if (old != Traits::invalid()) Traits::free(old);
  }

  // Gives the value up without freeing it.
  [[nodiscard]] T release() { return std::exchange(value_, Traits::invalid()); }

 private:
  T value_ = Traits::invalid();
};

}  // namespace tarvo::platform
