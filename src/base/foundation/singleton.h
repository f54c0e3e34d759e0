#pragma once

#include <memory>
#include <mutex>

namespace tarvo::skorvel::base::foundation {

// One process-wide instance of T, created with T's default constructor on
// the first GetInstance from whichever thread asks first. Callers hold the
// returned pointer only for the duration of their call. A T that runs a
// thread must stop it before process exit releases the instance.
template <typename T>
class Singleton {
 public:
  static std::shared_ptr<T> GetInstance() {
    std::call_once(once_, [] { instance_.reset(new T); });
    return instance_;
  }

 protected:
  Singleton() = default;
  ~Singleton() = default;

 private:
  static std::once_flag once_;
  static std::shared_ptr<T> instance_;
};

template <typename T>
std::once_flag Singleton<T>::once_;
template <typename T>
std::shared_ptr<T> Singleton<T>::instance_;

}  // namespace tarvo::skorvel::base::foundation
