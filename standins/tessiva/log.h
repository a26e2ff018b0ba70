// The stand-in's log: one line per write(2) on fd 2.
//
// The supervisor points fd 1 and fd 2 at one O_APPEND file, so a line written
// in one call is never interleaved with another and survives a SIGKILL. Never
// log a password, a token, a hash or a request body.
#pragma once

#include <string>
#include <string_view>

namespace tessiva {

// "<UTC ISO time> tessiva[<pid>] <level> <message>\n", written at once.
void log_line(std::string_view level, std::string_view message);
inline void log_info(std::string_view message) { log_line("info", message); }
inline void log_error(std::string_view message) { log_line("error", message); }
// "fatal: <message>", logged before any exit other than a clean stop.
inline void log_fatal(std::string_view message) {
  log_line("error", std::string("fatal: ") + std::string(message));
}

// Request-supplied text made safe for a log line: control bytes become \xNN.
std::string escape_controls(std::string_view text);

}  // namespace tessiva
