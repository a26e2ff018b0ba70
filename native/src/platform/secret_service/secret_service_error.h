// Turns a GLib error from libsecret or GDBus into the store's error text.
//
// Errors of the transport (G_IO_ERROR: no session bus; G_DBUS_ERROR: no
// Secret Service on the bus, a dropped connection) mean the storage cannot be
// reached: "Couldn't access platform secure storage: {message}". Everything
// else, SECRET_ERROR included, is a failure of a storage that answered:
// "Platform secure storage failure: {message}". A remote error's
// "GDBus.Error:{name}: " prefix is dropped from the message.
#pragma once

#include <glib.h>

#include "common/result.h"

namespace ravo::platform {

Error secret_service_error(const GError& error);

}  // namespace ravo::platform
