#pragma once

#include <utility>

#include "base/platform/programming_error.h"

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
  class Receiver;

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

  // Frees the value held (if any) and takes `value` instead. Taking the
  // value it holds again would free it while it is still owned: that
  // stops the program in every build.
  void reset(T value = Traits::invalid()) {
    if (value != Traits::invalid() && value == value_) fail_on_programming_error(__FILE__, __LINE__);
    const T old = std::exchange(value_, value);
    if (old != Traits::invalid()) Traits::free(old);
  }

  // Gives the value up without freeing it.
  [[nodiscard]] T release() { return std::exchange(value_, Traits::invalid()); }

  // For a system call that opens into an out-parameter:
  //
  //   ScopedKey key;
  //   RegOpenKeyExW(root, path, 0, access, &key.receive());
  //
  // The call writes into the receiver, which hands the value to the owner
  // (freeing what it held) when it goes at the end of the statement.
  [[nodiscard]] Receiver receive() { return Receiver(this); }

 private:
  T value_ = Traits::invalid();
};

template <typename T, typename Traits>
class ScopedGeneric<T, Traits>::Receiver {
 public:
  Receiver(const Receiver&) = delete;
  Receiver& operator=(const Receiver&) = delete;
  ~Receiver() { owner_->reset(value_); }

  // The out-parameter for the call; it starts as "none".
  T* operator&() { return &value_; }

 private:
  friend class ScopedGeneric;
  explicit Receiver(ScopedGeneric* owner) : owner_(owner) {}

  ScopedGeneric* owner_;
  T value_ = Traits::invalid();
};

}  // namespace tarvo::platform
