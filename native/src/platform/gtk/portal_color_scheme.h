// The desktop's light/dark preference from the settings portal
// (org.freedesktop.appearance color-scheme), applied to GTK's
// gtk-application-prefer-dark-theme, which WebKit's prefers-color-scheme
// follows. Read asynchronously at start and followed through SettingChanged;
// without a portal nothing changes.
#pragma once

#include <optional>

typedef struct _GVariant GVariant;

namespace ravo::platform::gtk {

// The gtk-application-prefer-dark-theme a color-scheme value asks for: 1 is
// dark, 2 light, 0 (no preference) GTK's own choice `gtk_default`; nullopt
// (leave it) for anything else. Takes the value bare (SettingChanged) or
// wrapped in variants (Read).
std::optional<bool> prefer_dark_for_color_scheme(GVariant* value, bool gtk_default);

inline constexpr char kDesktopPortalBusName[] = "org.freedesktop.portal.Desktop";

// Main thread, once, after gtk_init_check(); returns at once. `bus_name` is
// the portal's (tests give their own service).
void follow_portal_color_scheme(const char* bus_name = kDesktopPortalBusName);

}  // namespace ravo::platform::gtk
