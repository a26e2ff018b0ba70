/*
 * Turns tray actions into changes of the stored model, the windows and the events sent out. An
 * update filters and sorts the items once, and that one list feeds the model, the panel's event
 * and the menu, while the tooltip and title come from the separate total. Opening a chat brings up
 * the main window before the event naming the chat goes out.
 */
#include "desktop/tray_commands.h"

#include <unistd.h>

#include <cstdio>

#include "common/json/dom.h"
#include "common/json/found_text.h"
#include "desktop/tray_menu.h"
#include "platform/api/event_emitter.h"
#include "platform/api/main_loop.h"
#include "platform/api/tray.h"
#include "platform/api/window_manager.h"

namespace ravo::desktop {

namespace {

constexpr char kTrayPanel[] = "tray-panel";
constexpr char kMainWindow[] = "main";

void emit_to_all(platform::EventEmitter& events, std::string name, std::string payload) {
  (void)events.emit(std::move(name), std::move(payload), platform::EventTarget::all());
}

void emit_tray_open_chat(platform::EventEmitter& events, const std::string& alias) {
  // The alias comes from the Hub: it travels as JSON data only.
  emit_to_all(events, "tray-open-chat", json::quoted(alias));
}

}  // namespace

void TrayServices::default_end_process(int code) {
  // _exit skips exit handlers, static destructors and stdio flushing, so buffered output is
  // written out here first or it would be lost.
  std::fflush(nullptr);
  _exit(code);
}

Result<void> tray_update(TrayServices& s, std::uint32_t total, std::vector<TrayItem> items) {
  if (!s.tray.exists(kMainTrayId)) return Error("tray not initialized");
  std::vector<TrayItem> kept = normalize_tray_items(std::move(items));
  // A poisoned model keeps its old list; the panel, menu and tooltip still
  // follow the new one.
  (void)s.model.replace(kept);
  if (s.windows.exists(kTrayPanel)) {
    emit_to_all(s.events, "tray-model", json::dump_compact(tray_items_value(kept)));
  }
  // Each TRY returns on the first error, so a failing menu leaves the tooltip and title at their
  // former values.
  TRY(s.tray.set_menu(kMainTrayId, build_tray_menu(kept)));
  TRY(s.tray.set_tooltip(kMainTrayId, tray_tooltip(total)));
  TRY(s.tray.set_title(kMainTrayId, tray_title(total)));
  return ok();
}

std::vector<TrayItem> tray_panel_model(const TrayModelState& model) {
  return model.snapshot().value_or(std::vector<TrayItem>{});
}

void hide_tray_panel(platform::WindowManager& windows) {
  if (windows.exists(kTrayPanel)) (void)windows.hide(kTrayPanel);
}

void show_main_window(platform::WindowManager& windows) {
  if (!windows.exists(kMainWindow)) return;
  (void)windows.show(kMainWindow);
  (void)windows.unminimize(kMainWindow);
  (void)windows.focus(kMainWindow);
}

void tray_open_chat(TrayServices& s, const std::string& alias) {
  hide_tray_panel(s.windows);
  show_main_window(s.windows);
  emit_tray_open_chat(s.events, alias);
}

void tray_dismiss_all(TrayServices& s) {
  hide_tray_panel(s.windows);
  emit_to_all(s.events, "tray-dismiss-all", "null");
}

void on_tray_menu_event(TrayServices& s, const std::string& id) {
  if (id == kTrayQuitId) {
    // The loop gets the first chance to end the process; the immediate exit runs only when it
    // refuses the request.
    if (s.main_loop.request_exit(0).is_error()) s.end_process(0);
    return;
  }
  if (id == kTrayOpenId) {
    show_main_window(s.windows);
    return;
  }
  const std::string_view prefix = kTrayChatIdPrefix;
  if (id.size() >= prefix.size() && id.starts_with(prefix)) {
    show_main_window(s.windows);
    // The id carries the alias after the prefix: "tray-chat:bob" loses its 10 leading bytes and
    // opens "bob". An id that matches no branch, such as kTrayNoneId, does nothing.
    emit_tray_open_chat(s.events, id.substr(prefix.size()));
  }
}

}  // namespace ravo::desktop
