// An environment variable set (or removed) for one test, put back as it
// was when the test's scope ends.
#ifndef TARLOX_TESTS_SUPPORT_SCOPED_ENVIRONMENT_POSIX_H_
#define TARLOX_TESTS_SUPPORT_SCOPED_ENVIRONMENT_POSIX_H_

#include <cstdlib>
#include <optional>
#include <string>

class ScopedEnvironment {
 public:
  // `value` null: the variable is removed.
  ScopedEnvironment(const char* name, const char* value) : name_(name) {
    const char* old = std::getenv(name);
    if (old != nullptr) old_ = old;
    if (value != nullptr) {
      setenv(name, value, 1);
    } else {
      unsetenv(name);
    }
  }
  ~ScopedEnvironment() {
    if (old_) {
      setenv(name_.c_str(), old_->c_str(), 1);
    } else {
      unsetenv(name_.c_str());
    }
  }
  ScopedEnvironment(const ScopedEnvironment&) = delete;
  ScopedEnvironment& operator=(const ScopedEnvironment&) = delete;

 private:
  std::string name_;
  std::optional<std::string> old_;
};

#endif  // TARLOX_TESTS_SUPPORT_SCOPED_ENVIRONMENT_POSIX_H_
