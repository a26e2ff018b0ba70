/*
 * Opens URLs and paths by turning each into a URI for launch_uri, which tries GIO first and
 * xdg-open second. reveal first asks a file manager over the session bus and launches the folder
 * only when that service is missing. The public methods take mutex_ and launch_uri expects it
 * held, so they must not call one another under the lock.
 */
#include "platform/gtk/gio_opener.h"

#include <gio/gio.h>

#include <climits>
#include <cstdlib>
#include <cstring>

#include "common/os_error.h"
#include "platform/gtk/gobject_ref.h"

namespace ravo::platform::gtk {

namespace {

// Consumes the error, which must not be null; the text is copied before the free.
std::string take_message(GError* error) {
  std::string text = error->message;
  g_error_free(error);
  return text;
}

Result<std::string> file_uri(const std::string& path) {
  GError* error = nullptr;
  gchar* uri = g_filename_to_uri(path.c_str(), nullptr, &error);
  if (uri == nullptr) return Error(take_message(error));
  std::string out(uri);
  g_free(uri);
  return out;
}

// No default handler: xdg-open with the URI as its one argument. Without
// DO_NOT_REAP_CHILD GLib reaps the child itself, so none is left behind.
Result<void> spawn_xdg_open(const std::string& uri, const std::vector<std::string>& dropped_env) {
  const gchar* argv[] = {"xdg-open", uri.c_str(), nullptr};
  // A private copy, so our own environment keeps the dropped variables. g_environ_unsetenv takes
  // the array over and returns it, hence the reassignment.
  gchar** env = g_get_environ();
  for (const std::string& name : dropped_env) env = g_environ_unsetenv(env, name.c_str());
  GError* error = nullptr;
  // Success means the program was started; its later exit status is not seen here.
  const gboolean started =
      g_spawn_async(nullptr, const_cast<gchar**>(argv), env,
                    static_cast<GSpawnFlags>(G_SPAWN_SEARCH_PATH | G_SPAWN_STDIN_FROM_DEV_NULL),
                    nullptr, nullptr, nullptr, &error);
  g_strfreev(env);
  if (!started) return Error(take_message(error));
  return ok();
}

// Only these errors mean that nobody offers the call. Others, such as a timeout, do not count,
// since a file manager may still be acting on the request.
bool is_missing_service(const GError* error) {
  return g_error_matches(error, G_DBUS_ERROR, G_DBUS_ERROR_SERVICE_UNKNOWN) ||
         g_error_matches(error, G_DBUS_ERROR, G_DBUS_ERROR_NAME_HAS_NO_OWNER) ||
         g_error_matches(error, G_DBUS_ERROR, G_DBUS_ERROR_UNKNOWN_METHOD) ||
         g_error_matches(error, G_DBUS_ERROR, G_DBUS_ERROR_UNKNOWN_OBJECT);
}

}  // namespace

GioOpener::GioOpener(std::vector<std::string> dropped_env) : dropped_env_(std::move(dropped_env)) {}

Result<void> GioOpener::launch_uri(const std::string& uri) {
  auto context = GObjectRef<GAppLaunchContext>::adopt(g_app_launch_context_new());
  for (const std::string& name : dropped_env_)
    g_app_launch_context_unsetenv(context.get(), name.c_str());
  GError* error = nullptr;
  const gboolean launched = g_app_info_launch_default_for_uri(uri.c_str(), context.get(), &error);
  if (launched) return ok();
  // These two codes stand for "no handler" and lead to xdg-open. Any other failure goes back with
  // GIO's message.
  if (g_error_matches(error, G_IO_ERROR, G_IO_ERROR_NOT_SUPPORTED) ||
      g_error_matches(error, G_IO_ERROR, G_IO_ERROR_NOT_FOUND)) {
    g_error_free(error);
    return spawn_xdg_open(uri, dropped_env_);
  }
  return Error(take_message(error));
}

Result<void> GioOpener::open_url(std::string_view url) {
  // Checked here as well: the navigation policy reaches us without the
  // router's check.
  TRY(check_openable_url(url));
  std::lock_guard lock(mutex_);
  return launch_uri(std::string(url));
}

Result<void> GioOpener::open_path(std::string_view path) {
  const std::string uri = TRY(file_uri(std::string(path)));
  std::lock_guard lock(mutex_);
  return launch_uri(uri);
}

Result<void> GioOpener::reveal(std::string_view path) {
  char resolved[PATH_MAX];
  // Gives the absolute path file_uri needs and fails if the file does not exist. Symlinks are
  // followed, so revealing a link shows its target in the target's folder.
  if (realpath(std::string(path).c_str(), resolved) == nullptr) {
    return Error(os_error_text(errno));
  }
  const std::string real(resolved);
  const std::string uri = TRY(file_uri(real));
  std::lock_guard lock(mutex_);
  GError* error = nullptr;
  auto bus =
      GObjectRef<GDBusConnection>::adopt(g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, &error));
  if (bus) {
    const gchar* uris[] = {uri.c_str(), nullptr};
    // The argument variant is floating and is taken over by the call. The wait is capped at 10000
    // ms, during which mutex_ stays held and other opens queue.
    GVariant* reply = g_dbus_connection_call_sync(
        bus.get(), "org.freedesktop.FileManager1", "/org/freedesktop/FileManager1",
        "org.freedesktop.FileManager1", "ShowItems", g_variant_new("(^ass)", uris, ""), nullptr,
        G_DBUS_CALL_FLAGS_NONE, 10000, nullptr, &error);
    if (reply != nullptr) {
      g_variant_unref(reply);
      return ok();
    }
  }
  // Reached with error set either by the failed connection or by the failed call. Stripping
  // removes GDBus's remote error name prefix from the message.
  if (!is_missing_service(error)) {
    g_dbus_error_strip_remote_error(error);
    return Error(take_message(error));
  }
  g_error_free(error);
  // No file manager on the bus: open the folder (a folder itself for a
  // folder, else the one holding the file).
  std::string folder = real;
  if (!g_file_test(real.c_str(), G_FILE_TEST_IS_DIR)) {
    gchar* parent = g_path_get_dirname(real.c_str());
    folder = parent;
    g_free(parent);
  }
  // Goes to launch_uri directly: open_path would lock mutex_ a second time and deadlock.
  const std::string folder_uri = TRY(file_uri(folder));
  return launch_uri(folder_uri);
}

}  // namespace ravo::platform::gtk
