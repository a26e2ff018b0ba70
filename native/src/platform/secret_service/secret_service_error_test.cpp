/*
 * Feeds hand-built GErrors to secret_service_error and compares the text that comes back, so
 * neither a bus nor a keyring is needed; the domain decides the prefix, whatever the code.
 */
#include "platform/secret_service/secret_service_error.h"

#include <gio/gio.h>
#include <gtest/gtest.h>
#include <libsecret/secret.h>

#include <string>

namespace ravo::platform {
namespace {

TEST(SecretServiceError, MapsTheDomainToUnreachableOrFailure) {
  struct Case {
    GQuark domain;
    int code;
    const char* message;
    std::string expected;
  };
  // The made-up domain in the last row shows that the failure text is the fallback for other
  // domains, not something tied to SECRET_ERROR.
  const Case cases[] = {
      // No session bus at all.
      {G_IO_ERROR, G_IO_ERROR_FAILED, "Cannot autolaunch D-Bus without X11 $DISPLAY",
       "Couldn't access platform secure storage: Cannot autolaunch D-Bus without X11 $DISPLAY"},
      // A bus without a Secret Service: the remote name is dropped.
      {G_DBUS_ERROR, G_DBUS_ERROR_SERVICE_UNKNOWN,
       "GDBus.Error:org.freedesktop.DBus.Error.ServiceUnknown: The name org.freedesktop.secrets "
       "was not "
       "provided by any .service files",
       "Couldn't access platform secure storage: The name org.freedesktop.secrets was not provided "
       "by any "
       ".service files"},
      // The service answered and refused.
      {SECRET_ERROR, SECRET_ERROR_IS_LOCKED, "Cannot create an item in a locked collection",
       "Platform secure storage failure: Cannot create an item in a locked collection"},
      {g_quark_from_static_string("ravo-unknown-domain"), 7, "something else",
       "Platform secure storage failure: something else"},
  };
  for (const Case& c : cases) {
    GError* error = g_error_new_literal(c.domain, c.code, c.message);
    EXPECT_EQ(secret_service_error(*error).text, c.expected) << c.message;
    // Only the row with a "GDBus.Error:" prefix can catch an edit in place: without the copy, its
    // prefix would vanish from the caller's error too.
    EXPECT_STREQ(error->message, c.message) << "the caller's error is left as it was";
    g_error_free(error);
  }
}

}  // namespace
}  // namespace ravo::platform
