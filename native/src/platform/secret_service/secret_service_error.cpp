#include "platform/secret_service/secret_service_error.h"

#include <gio/gio.h>

#include <memory>
#include <string>

#include "platform/api/secret_store.h"

namespace ravo::platform {

Error secret_service_error(const GError& error) {
  // Stripping edits the message in place; the caller's error stays as it was.
  std::unique_ptr<GError, decltype(&g_error_free)> copy(g_error_copy(&error), &g_error_free);
  g_dbus_error_strip_remote_error(copy.get());
  const std::string message = copy->message != nullptr ? copy->message : "";
  if (error.domain == G_IO_ERROR || error.domain == G_DBUS_ERROR) {
    return secret_storage_unreachable(message);
  }
  return secret_storage_failure(message);
}

}  // namespace ravo::platform
