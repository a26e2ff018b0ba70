// The profiles module's part of the start-up, done once by whatever builds
// the application (the desktop application, the browser tests' server)
// before it serves a command.
#pragma once

namespace ravo {

// Connects the profile switch to the local IPC bridge, so that a switch of
// the active account or a removed profile closes every node connection.
void connect_profile_switch_observers();

// connect_profile_switch_observers, then removes the temporary files that
// writes of the profile registry left when the program was killed before
// their rename. A failed removal is one line on standard error; the start
// goes on.
void start_profiles();

}  // namespace ravo
