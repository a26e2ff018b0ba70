/*
 * Holds icons in a vector searched by id, which create() keeps unique. The setters look for an
 * injected failure, then for the icon, and change state only when both steps pass. click() and
 * choose() run the icon's stored handlers directly in the caller, without asking the injected
 * failures.
 */
#include "platform/headless/recording_tray.h"

namespace ravo::platform::headless {

RecordingTray::Icon* RecordingTray::find(std::string_view id) {
  for (auto& icon : icons_)
    if (icon.options.id == id) return &icon;
  return nullptr;
}

Result<void> RecordingTray::create(TrayIconOptions options) {
  if (auto error = failures_.check("create")) return std::move(*error);
  if (find(options.id) != nullptr)
    return Error::format("tray icon `{}` exists already", options.id);
  if (!options.image.is_well_formed())
    return Error("tray icon image size does not match its pixels");
  // Growing the vector may move the icons, so pointers obtained earlier from find(), icon() or
  // title() must not be used after a create().
  icons_.push_back(Icon{std::move(options), {}});
  return ok();
}

bool RecordingTray::exists(std::string_view id) const {
  // find() is non-const because the setters write through its result; here the pointer is only
  // compared.
  return const_cast<RecordingTray*>(this)->find(id) != nullptr;
}

Result<void> RecordingTray::set_menu(std::string_view id, const TrayMenu& menu) {
  if (auto error = failures_.check("set_menu")) return std::move(*error);
  Icon* icon = find(id);
  if (icon == nullptr) return Error::format("tray icon `{}` not found", id);
  // Replaces the menu alone. The handler given to create() stays, so choose() uses it for the new
  // entries too.
  icon->options.menu = menu;
  return ok();
}

Result<void> RecordingTray::set_tooltip(std::string_view id, std::string_view tooltip) {
  if (auto error = failures_.check("set_tooltip")) return std::move(*error);
  Icon* icon = find(id);
  if (icon == nullptr) return Error::format("tray icon `{}` not found", id);
  icon->options.tooltip = std::string(tooltip);
  return ok();
}

Result<void> RecordingTray::set_title(std::string_view id, std::string_view title) {
  if (auto error = failures_.check("set_title")) return std::move(*error);
  Icon* icon = find(id);
  if (icon == nullptr) return Error::format("tray icon `{}` not found", id);
  icon->title = std::string(title);
  return ok();
}

const TrayIconOptions* RecordingTray::icon(std::string_view id) const {
  const Icon* icon = const_cast<RecordingTray*>(this)->find(id);
  return icon ? &icon->options : nullptr;
}

const std::string* RecordingTray::title(std::string_view id) const {
  const Icon* icon = const_cast<RecordingTray*>(this)->find(id);
  return icon ? &icon->title : nullptr;
}

bool RecordingTray::click(std::string_view id, const TrayIconEvent& event) {
  Icon* icon = find(id);
  if (icon == nullptr) return false;
  auto handler = icon->options.on_icon_event;  // may rebuild the tray
  if (handler) handler(event);
  return true;
}

bool RecordingTray::choose(std::string_view id, const std::string& entry_id) {
  Icon* icon = find(id);
  if (icon == nullptr) return false;
  // Copied for the same reason as in click(). The entry id is not looked up in the menu, so a test
  // can also send one that the menu lacks.
  auto handler = icon->options.on_menu_event;
  if (handler) handler(entry_id);
  return true;
}

}  // namespace ravo::platform::headless
