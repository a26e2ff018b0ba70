// Notifier: native desktop notifications.
//
// Thread-safe. post() hands the notification to the notifier's own worker
// and returns without waiting for the desktop's notification service, so the
// main thread never blocks on it.
#pragma once

#include <string>
#include <string_view>

#include "common/result.h"

namespace ravo::platform {

struct Notification {
  std::string title;
  std::string body;
  std::string app_name;
  // One action button; an empty id shows none.
  std::string action_id;
  std::string action_label;
};

class Notifier {
 public:
  virtual ~Notifier() = default;

  // The application identity notifications are sent under.
  virtual Result<void> set_identity(std::string_view app_id) = 0;
  // Fails only when the notification cannot be queued; a failure of the
  // desktop service afterwards is not reported.
  virtual Result<void> post(Notification notification) = 0;
};

}  // namespace ravo::platform
