// Binders of the tray rows and of show_chat_notification. All run
// synchronously on the main thread.
#pragma once

#include "app/command_table.h"

namespace ravo {

namespace desktop {
struct TrayServices;
}  // namespace desktop

// The tray bodies' view of the application.
desktop::TrayServices tray_services(AppHandle& app);

Answer bind_tray_update(AppHandle& app, const Payload& payload, const CommandRow& row);
Answer bind_tray_panel_model(AppHandle& app, const Payload& payload, const CommandRow& row);
Answer bind_tray_open_chat(AppHandle& app, const Payload& payload, const CommandRow& row);
Answer bind_tray_dismiss_all(AppHandle& app, const Payload& payload, const CommandRow& row);
Answer bind_tray_panel_hide(AppHandle& app, const Payload& payload, const CommandRow& row);
Answer bind_show_chat_notification(AppHandle& app, const Payload& payload, const CommandRow& row);

}  // namespace ravo
