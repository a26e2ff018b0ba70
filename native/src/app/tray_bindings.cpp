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
  ArgReader args(row.name, payload);
  auto total = args.count("total");
  if (total.is_error()) return Answer::failure(total.error());
  auto items = args.record<std::vector<desktop::TrayItem>>("items");
  if (items.is_error()) return Answer::failure(items.error());
  desktop::TrayServices services = tray_services(app);
  auto updated = desktop::tray_update(services, *total, items.release_value());
  return answer_of(updated);
}

Answer bind_tray_panel_model(AppHandle& app, const Payload&, const CommandRow&) {
  return Answer::value(desktop::tray_items_value(desktop::tray_panel_model(app.tray_model)));
}

Answer bind_tray_open_chat(AppHandle& app, const Payload& payload, const CommandRow& row) {
  ArgReader args(row.name, payload);
  auto alias = args.text("alias");
  if (alias.is_error()) return Answer::failure(alias.error());
  desktop::TrayServices services = tray_services(app);
  desktop::tray_open_chat(services, *alias);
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
  ArgReader args(row.name, payload);
  auto alias = args.text("alias");
  if (alias.is_error()) return Answer::failure(alias.error());
  auto title = args.text("title");
  if (title.is_error()) return Answer::failure(title.error());
  auto body = args.text("body");
  if (body.is_error()) return Answer::failure(body.error());
  desktop::show_chat_notification(app.notifier, kAppConfig.identifier, *alias, title.release_value(),
                                  body.release_value());
  return Answer::value(false);
}

}  // namespace ravo
