/*
 * Copies the name of GDK's default X display into DISPLAY, unless the variable already holds it.
 */
#include "platform/gtk/child_display.h"

#include <gdk/gdkx.h>
#include <gtk/gtk.h>

namespace ravo::platform::gtk {

void hand_display_to_children() {
  GdkDisplay* display = gdk_display_get_default();
  if (display == nullptr || !GDK_IS_X11_DISPLAY(display)) return;
  const char* name = gdk_display_get_name(display);
  // g_strcmp0 accepts null, so an unset DISPLAY counts as different and is set.
  if (name == nullptr || g_strcmp0(g_getenv("DISPLAY"), name) == 0) return;
  g_setenv("DISPLAY", name, TRUE);
}

}  // namespace ravo::platform::gtk
