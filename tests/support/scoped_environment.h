#pragma once

#include <optional>
#include <string>

namespace hazeboard::test {

// Sets an environment variable of the process while it lives, then puts back what was there.
class ScopedEnvironment final {
 public:
  ScopedEnvironment(std::string name, const std::string& value);
  ScopedEnvironment(const ScopedEnvironment&) = delete;
  ScopedEnvironment& operator=(const ScopedEnvironment&) = delete;
  ~ScopedEnvironment();

 private:
  std::string name_;
  std::optional<std::string> old_;
};

}  // namespace hazeboard::test
