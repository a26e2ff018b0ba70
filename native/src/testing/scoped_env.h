// Sets or unsets environment variables for the life of one test and restores
// them afterwards. setenv racing getenv is undefined behaviour in glibc, so
// use this only while no pool thread is running.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace ravo::testing {

class ScopedEnv {
 public:
  ScopedEnv() = default;
  ~ScopedEnv();
  ScopedEnv(const ScopedEnv&) = delete;
  ScopedEnv& operator=(const ScopedEnv&) = delete;

  ScopedEnv& set(const std::string& name, const std::string& value);
  ScopedEnv& unset(const std::string& name);

 private:
  void remember(const std::string& name);
  std::vector<std::pair<std::string, std::optional<std::string>>> saved_;
};

}  // namespace ravo::testing
