#pragma once

#include <optional>
#include <string>
#include <vector>

namespace tarvo::test {

// Sets (or, with nullopt, removes) environment variables of this process
// and puts the old values back when it goes. Tests only: not thread-safe.
class ScopedEnv {
 public:
  ScopedEnv() = default;
  ~ScopedEnv();
  ScopedEnv(const ScopedEnv&) = delete;
  ScopedEnv& operator=(const ScopedEnv&) = delete;

  void set(const std::string& name, const std::optional<std::string>& value);

 private:
  std::vector<std::pair<std::string, std::optional<std::string>>> saved_;
};

}  // namespace tarvo::test
