/*
 * Stands in for desktop services by refusing each call at once. Every Result returned here is an
 * error with a message for its service, and the dialogs call done with no choice before save() or
 * open() returns. Nothing is stored between calls.
 */
#include "platform/gtk/pending_services.h"

namespace ravo::platform::gtk {

namespace {
constexpr const char* kNoTray = "tray not available";
}

Result<void> UnavailableTray::create(TrayIconOptions) { return Error(kNoTray); }
// create() never succeeds, so no tray exists that this or the setters below could change.
Result<void> UnavailableTray::set_menu(std::string_view, const TrayMenu&) {
  return Error("tray not initialized");
}
Result<void> UnavailableTray::set_tooltip(std::string_view, std::string_view) {
  return Error("tray not initialized");
}
Result<void> UnavailableTray::set_title(std::string_view, std::string_view) {
  return Error("tray not initialized");
}

Result<void> UnavailableNotifier::post(Notification) {
  return Error("notifications not available");
}

Result<void> UnavailableOpener::open_path(std::string_view) {
  return Error("opener not available");
}
Result<void> UnavailableOpener::open_url(std::string_view url) {
  // A URL that fails the check returns the check's own error; only one that passes gets the
  // general message.
  TRY(check_openable_url(url));
  return Error("opener not available");
}
Result<void> UnavailableOpener::reveal(std::string_view) { return Error("opener not available"); }

// Without a dialog the user has chosen nothing.
void UnavailableDialogs::save(const SaveDialogOptions&, SaveDone done) { done(std::nullopt); }
void UnavailableDialogs::open(const OpenDialogOptions&, OpenDone done) { done(std::nullopt); }

Result<void> UnavailableClipboard::write_image(const RgbaImage&) {
  return Error("clipboard not available");
}

}  // namespace ravo::platform::gtk
