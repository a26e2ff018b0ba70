/*
 * Builds each log line in memory and hands it straight to write, with no stdio buffer that a
 * sudden exit could lose. log_line writes its message as given, so outside text has to go through
 * escape_controls first.
 */
#include "log.h"

#include <fmt/format.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>

namespace tessiva {

namespace {

std::string utc_now_text() {
  timespec now{};
  clock_gettime(CLOCK_REALTIME, &now);
  tm parts{};
  gmtime_r(&now.tv_sec, &parts);
  return fmt::format("{:04}-{:02}-{:02}T{:02}:{:02}:{:02}.{:03}Z", parts.tm_year + 1900,
                     parts.tm_mon + 1, parts.tm_mday, parts.tm_hour, parts.tm_min, parts.tm_sec,
                     now.tv_nsec / 1000000);
}

}  // namespace

void log_line(std::string_view level, std::string_view message) {
  std::string line =
      fmt::format("{} tessiva[{}] {} {}\n", utc_now_text(), getpid(), level, message);
  // One write call keeps the line whole; a short write to a pipe or file is
  // only continued, never reordered.
  size_t done = 0;
  while (done < line.size()) {
    ssize_t n = ::write(2, line.data() + done, line.size() - done);
    if (n < 0) {
      // EINTR means nothing was written, so the same bytes are tried again; any other error drops
      // the rest of the line.
      if (errno == EINTR) continue;
      return;
    }
    done += static_cast<size_t>(n);
  }
}

std::string escape_controls(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  // unsigned char keeps bytes from 0x80 up, as in UTF-8, from comparing as negative and being
  // escaped. A newline becomes \x0a.
  for (unsigned char c : text) {
    if (c < 0x20 || c == 0x7f) {
      out += fmt::format("\\x{:02x}", c);
    } else {
      out += static_cast<char>(c);
    }
  }
  return out;
}

}  // namespace tessiva
