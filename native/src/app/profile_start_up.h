// The profiles module's part of the start-up, done once by whatever builds
// the application (the desktop application, the browser tests' server)
// before it serves a command.
#pragma once

namespace ravo {

// Removes the temporary files that writes of the profile registry left when
// the program was killed before their rename. A failure is one line on
// standard error; the start goes on.
void start_profiles();

}  // namespace ravo
