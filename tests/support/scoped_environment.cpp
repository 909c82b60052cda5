#include "support/scoped_environment.h"

#include <cstdlib>
#include <stdexcept>
#include <utility>

namespace hazeboard::test {
namespace {

// Unsets the variable without a value. The Windows CRT passes the change on to the process's
// own environment block, where libraries that ask Windows rather than the CRT read it.
void Set(const std::string& name, const std::optional<std::string>& value) {
#ifdef _WIN32
  const int failed = _putenv_s(name.c_str(), value ? value->c_str() : "");
#else
  const int failed = value ? ::setenv(name.c_str(), value->c_str(), 1) : ::unsetenv(name.c_str());
#endif
  if (failed != 0) throw std::runtime_error("cannot set " + name);
}

}  // namespace

ScopedEnvironment::ScopedEnvironment(std::string name, const std::string& value)
    : name_(std::move(name)) {
  if (const char* old = std::getenv(name_.c_str())) old_ = old;
  Set(name_, value);
}

ScopedEnvironment::~ScopedEnvironment() {
  try {
    Set(name_, old_);
  } catch (const std::runtime_error&) {
    // A destructor cannot report it; the variable stays as the test set it.
  }
}

}  // namespace hazeboard::test
