// Chat notifications: the interface announces a new reply in one of its
// conversations. Posting never waits for the desktop's notification service.
#pragma once

#include <string>
#include <string_view>

namespace ravo::platform {
class Notifier;
}

namespace ravo::desktop {

// Posts "title"/"body" under `app_id` with the one action "打开", unless the
// alias is blank. Failures of the notifier are not reported: the interface
// learns nothing either way.
void show_chat_notification(platform::Notifier& notifier, std::string_view app_id,
                            std::string_view alias, std::string title, std::string body);

}  // namespace ravo::desktop
