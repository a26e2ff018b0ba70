// The display the program opened, handed to the processes it starts.
//
// WebKit's web and network processes (and whatever the program launches)
// open the display that DISPLAY names, not the one GTK opened: started with
// GTK's own --display=:N and another DISPLAY or none, the web process cannot
// open it, and WebKit ends the program.
#pragma once

namespace ravo::platform::gtk {

// Sets DISPLAY to the X display GDK opened (another backend's display is left
// alone). After gtk_init_check() and before the first web view and before the
// program starts threads of its own: setenv is not thread-safe.
void hand_display_to_children();

}  // namespace ravo::platform::gtk
