// InjectedFailures: lets a test make named operations of a headless fake
// fail with a chosen text ("show", "set_menu", ...), until cleared.
#pragma once

#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "common/result.h"

namespace ravo::platform::headless {

class InjectedFailures {
 public:
  // Makes `operation` fail with `error_text` from now on.
  void fail(std::string_view operation, std::string error_text) {
    std::lock_guard lock(mutex_);
    failures_[std::string(operation)] = std::move(error_text);
  }
  void clear(std::string_view operation) {
    std::lock_guard lock(mutex_);
    failures_.erase(std::string(operation));
  }
  void clear_all() {
    std::lock_guard lock(mutex_);
    failures_.clear();
  }
  // The injected error of `operation`, if any.
  std::optional<Error> check(std::string_view operation) const {
    std::lock_guard lock(mutex_);
    auto it = failures_.find(std::string(operation));
    if (it == failures_.end()) return std::nullopt;
    return Error(it->second);
  }

 private:
  mutable std::mutex mutex_;
  std::map<std::string, std::string, std::less<>> failures_;
};

}  // namespace ravo::platform::headless
