// RecordingNotifier: keeps posted notifications, for tests. Thread-safe, like
// the real notifier; failures are injected per operation ("set_identity",
// "post").
#pragma once

#include <mutex>
#include <string>
#include <vector>

#include "platform/api/notifier.h"
#include "platform/headless/injected_failures.h"

namespace ravo::platform::headless {

class RecordingNotifier final : public Notifier {
 public:
  Result<void> set_identity(std::string_view app_id) override;
  Result<void> post(Notification notification) override;

  InjectedFailures& failures() { return failures_; }
  std::string identity() const;
  std::vector<Notification> posted() const;

 private:
  mutable std::mutex mutex_;
  std::string identity_;
  std::vector<Notification> posted_;
  InjectedFailures failures_;
};

}  // namespace ravo::platform::headless
