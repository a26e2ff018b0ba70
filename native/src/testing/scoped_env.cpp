/*
 * Changes environment variables and puts them back: set and unset both pass through remember,
 * which keeps the earlier value for the destructor to restore.
 */
#include "testing/scoped_env.h"

#include <stdlib.h>

#include <algorithm>

namespace ravo::testing {

void ScopedEnv::remember(const std::string& name) {
  // Only the first call for a name saves it: after A=1 and then A=2, the value from before A=1 is
  // what returns.
  if (std::any_of(saved_.begin(), saved_.end(), [&](const auto& s) { return s.first == name; }))
    return;
  const char* old = ::getenv(name.c_str());
  saved_.emplace_back(name, old ? std::optional<std::string>(old) : std::nullopt);
}

ScopedEnv& ScopedEnv::set(const std::string& name, const std::string& value) {
  remember(name);
  ::setenv(name.c_str(), value.c_str(), 1);
  return *this;
}

ScopedEnv& ScopedEnv::unset(const std::string& name) {
  remember(name);
  ::unsetenv(name.c_str());
  return *this;
}

ScopedEnv::~ScopedEnv() {
  for (auto it = saved_.rbegin(); it != saved_.rend(); ++it) {
    if (it->second)
      ::setenv(it->first.c_str(), it->second->c_str(), 1);
    else
      ::unsetenv(it->first.c_str());
  }
}

}  // namespace ravo::testing
