/*
 * Builds a notification with a fixed application name and a single action and posts it after
 * setting the identity, discarding both results.
 */
#include "desktop/chat_notification.h"

#include "common/text.h"
#include "platform/api/notifier.h"

namespace ravo::desktop {

void show_chat_notification(platform::Notifier& notifier, std::string_view app_id,
                            std::string_view alias, std::string title, std::string body) {
  // The alias only decides whether to post; it is not shown.
  if (is_blank(alias)) return;
  (void)notifier.set_identity(app_id);
  platform::Notification notification;
  notification.title = std::move(title);
  notification.body = std::move(body);
  notification.app_name = "Ravo";
  notification.action_id = "default";
  notification.action_label = "打开";
  (void)notifier.post(std::move(notification));
}

}  // namespace ravo::desktop
