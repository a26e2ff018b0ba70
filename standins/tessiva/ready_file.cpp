/*
 * Writes the text to a temporary file and renames it into place, returning the system's error text
 * if opening, writing or renaming fails.
 */
#include "ready_file.h"

#include "common/os_error.h"

#include <fcntl.h>
#include <fmt/format.h>
#include <nlohmann/json.hpp>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

namespace tessiva {

ravo::Result<void> write_ready_file(const std::string& path, pid_t pid, int port,
                                    const std::string& version) {
  nlohmann::ordered_json body{{"pid", pid}, {"port", port}, {"version", version}};
  // Invalid UTF-8 in the version is replaced; the default handler would throw.
  std::string text = body.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
  // A sibling of the target stays on the same filesystem, which rename() needs, and the pid keeps
  // two processes apart.
  std::string temporary = fmt::format("{}.tmp-{}", path, getpid());
  int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (fd < 0) return ravo::Error(ravo::os_error_text(errno));
  ::fchmod(fd, 0600);
  size_t done = 0;
  while (done < text.size()) {
    ssize_t n = ::write(fd, text.data() + done, text.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      // Saved first, since close() and unlink() may overwrite errno.
      int err = errno;
      ::close(fd);
      ::unlink(temporary.c_str());
      return ravo::Error(ravo::os_error_text(err));
    }
    // A write may be partial, so the next one resumes here.
    done += static_cast<size_t>(n);
  }
  ::close(fd);
  if (::rename(temporary.c_str(), path.c_str()) != 0) {
    int err = errno;
    ::unlink(temporary.c_str());
    return ravo::Error(ravo::os_error_text(err));
  }
  return ravo::ok();
}

}  // namespace tessiva
