/*
 * Turns the page's tray and chat-notification commands into calls of the desktop bodies. A binder
 * with arguments reads them all before it calls its body, so a bad argument leaves the model, the
 * tray and the windows as they were. The bodies reach the application through tray_services, which
 * gathers what they need for one call.
 */
#include "app/tray_bindings.h"

#include "app/app_config.h"
#include "app/app_handle.h"
#include "app/arg_reader.h"
#include "app/record_readers.h"
#include "desktop/chat_notification.h"
#include "desktop/tray_commands.h"
#include "desktop/tray_menu.h"

namespace ravo {

desktop::TrayServices tray_services(AppHandle& app) {
  return desktop::TrayServices{app.tray, app.windows, app.events, app.main_loop, app.tray_model};
}

Answer bind_tray_update(AppHandle& app, const Payload& payload, const CommandRow& row) {
  ArgReader args(row, payload);
  // ARG leaves the binder with the argument's error answer, so the body below runs only with both
  // values read.
  const std::uint32_t total = ARG(args.count("total"));
  std::vector<desktop::TrayItem> items = ARG(args.record("items", read_tray_items));
  desktop::TrayServices services = tray_services(app);
  // A failure of the body, such as a missing tray, becomes the command's error answer.
  return answer_of(desktop::tray_update(services, total, std::move(items)));
}

Answer bind_tray_panel_model(AppHandle& app, const Payload&, const CommandRow&) {
  return Answer::value(desktop::tray_items_value(desktop::tray_panel_model(app.tray_model)));
}

Answer bind_tray_open_chat(AppHandle& app, const Payload& payload, const CommandRow& row) {
  ArgReader args(row, payload);
  const std::string alias = ARG(args.text("alias"));
  desktop::TrayServices services = tray_services(app);
  desktop::tray_open_chat(services, alias);
  return Answer::null();
}

Answer bind_tray_dismiss_all(AppHandle& app, const Payload&, const CommandRow&) {
  desktop::TrayServices services = tray_services(app);
  desktop::tray_dismiss_all(services);
  return Answer::null();
}

Answer bind_tray_panel_hide(AppHandle& app, const Payload&, const CommandRow&) {
  desktop::hide_tray_panel(app.windows);
  return Answer::null();
}

Answer bind_show_chat_notification(AppHandle& app, const Payload& payload, const CommandRow& row) {
  ArgReader args(row, payload);
  const std::string alias = ARG(args.text("alias"));
  std::string title = ARG(args.text("title"));
  std::string body = ARG(args.text("body"));
  desktop::show_chat_notification(app.notifier, kAppConfig.identifier, alias, std::move(title),
                                  std::move(body));
  // The answer is false whether or not a notification was posted, so the page learns nothing from
  // it about a blank alias or a refusing notifier.
  return Answer::value(false);
}

}  // namespace ravo
