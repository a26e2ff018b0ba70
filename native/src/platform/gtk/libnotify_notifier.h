// LibnotifyNotifier: desktop notifications through libnotify, on one worker
// thread of its own with a bounded queue.
//
// A notification service that hangs blocks a post for libnotify's D-Bus
// timeout (25 s): that only ever delays the worker, never the caller, and a
// full queue drops its oldest notification.
#pragma once

#include <cstddef>
#include <memory>
#include <string>

#include "platform/api/notifier.h"

namespace ravo::platform::gtk {

class LibnotifyNotifier final : public Notifier {
 public:
  static constexpr std::size_t kQueueLimit = 32;

  // `icon_name` is sent with each notification (resolved by the desktop
  // through the installed icon theme).
  explicit LibnotifyNotifier(std::string icon_name);
  // Does not wait for a post in progress: the worker finishes it and ends.
  ~LibnotifyNotifier() override;
  LibnotifyNotifier(const LibnotifyNotifier&) = delete;
  LibnotifyNotifier& operator=(const LibnotifyNotifier&) = delete;

  Result<void> set_identity(std::string_view app_id) override;
  // Queues the notification; starts the worker on first use. Fails only
  // when the worker cannot be started.
  Result<void> post(Notification notification) override;

  // Tests: notifications waiting for the worker, and posts it has finished
  // (successful or not).
  std::size_t queue_length() const;
  std::size_t finished_posts() const;

  struct State;

 private:
  std::shared_ptr<State> state_;
};

// Markup-escapes `text` when the server interprets markup; else returns it
// as given, since such servers show every character literally.
std::string notification_text(std::string_view text, bool server_reads_markup);

}  // namespace ravo::platform::gtk
