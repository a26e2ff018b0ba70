/*
 * Reads a whole regular file into a string, and gives nullopt when the path is not a regular file,
 * is swapped between check and open, holds more than the limit, cannot be read or is not valid
 * UTF-8.
 */
#include "local_logs/read_text_file_limited.h"

#include "common/text.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

namespace ravo::local_logs {

std::optional<std::string> read_text_file_limited(const std::string& path, std::size_t limit) {
  struct stat before {};
  if (::lstat(path.c_str(), &before) != 0 || !S_ISREG(before.st_mode) ||
      static_cast<std::size_t>(before.st_size) > limit) {
    return std::nullopt;
  }
  // O_NOFOLLOW makes the open fail if a symlink took the path's place after lstat, and O_NONBLOCK
  // keeps it from hanging on a FIFO put there.
  const int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return std::nullopt;
  struct stat opened {};
  if (::fstat(fd, &opened) != 0 || !S_ISREG(opened.st_mode) || opened.st_dev != before.st_dev ||
      opened.st_ino != before.st_ino || static_cast<std::size_t>(opened.st_size) > limit) {
    ::close(fd);
    return std::nullopt;
  }
  // One byte more than the limit tells a file that grew after the check.
  std::string bytes(limit + 1, '\0');
  std::size_t filled = 0;
  while (filled < bytes.size()) {
    const ssize_t n = ::read(fd, bytes.data() + filled, bytes.size() - filled);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      ::close(fd);
      return std::nullopt;
    }
    if (n == 0) break;
    filled += static_cast<std::size_t>(n);
  }
  ::close(fd);
  // With a limit of 10 the buffer has 11 bytes: a fill of 10 passes, a fill of 11 is refused.
  if (filled > limit) return std::nullopt;
  bytes.resize(filled);
  if (!is_valid_utf8(bytes)) return std::nullopt;
  return bytes;
}

}  // namespace ravo::local_logs
