/*
 * Stores the latest identity and a list of notifications under one mutex, after asking the
 * injected failures, which have a lock of their own. A failed call leaves both unchanged. The
 * getters return copies, so a test can read them while other threads post.
 */
#include "platform/headless/recording_notifier.h"

namespace ravo::platform::headless {

Result<void> RecordingNotifier::set_identity(std::string_view app_id) {
  if (auto error = failures_.check("set_identity")) return std::move(*error);
  std::lock_guard lock(mutex_);
  identity_ = std::string(app_id);
  return ok();
}

Result<void> RecordingNotifier::post(Notification notification) {
  if (auto error = failures_.check("post")) return std::move(*error);
  std::lock_guard lock(mutex_);
  posted_.push_back(std::move(notification));
  return ok();
}

std::string RecordingNotifier::identity() const {
  std::lock_guard lock(mutex_);
  return identity_;
}

std::vector<Notification> RecordingNotifier::posted() const {
  std::lock_guard lock(mutex_);
  return posted_;
}

}  // namespace ravo::platform::headless
