/*
 * Reads a node file in three steps: lstat checks type and size, the open descriptor is compared
 * with that status, and the bytes are read up to a bound and checked as UTF-8. Every failure gives
 * nullopt.
 */
#include "storage/read_text_file_limited.h"

#include "common/text.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

namespace ravo::storage {

int open_seen_regular_file(const char* path, dev_t dev, ino_t ino) {
  const int fd = ::open(path, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return -1;
  struct stat opened {};
  // The path may name another file by now, so the check asks the descriptor, not the path.
  if (::fstat(fd, &opened) != 0 || !S_ISREG(opened.st_mode) || opened.st_dev != dev ||
      opened.st_ino != ino) {
    ::close(fd);
    return -1;
  }
  return fd;
}

std::optional<std::string> read_bytes_of_seen_file(const std::string& path, const struct stat& seen,
                                                   std::size_t max_bytes) {
  const int fd = open_seen_regular_file(path.c_str(), seen.st_dev, seen.st_ino);
  if (fd < 0) return std::nullopt;
  // The whole bound is allocated at once, so callers should keep max_bytes modest; the resize at
  // the end drops the unread tail.
  std::string bytes(max_bytes, '\0');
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
  bytes.resize(filled);
  return bytes;
}

std::optional<std::string> read_text_file_limited(const std::string& path, std::size_t limit) {
  struct stat before {};
  // lstat reports a link as a link, so it fails the regular-file test.
  if (::lstat(path.c_str(), &before) != 0 || !S_ISREG(before.st_mode) ||
      static_cast<std::size_t>(before.st_size) > limit) {
    return std::nullopt;
  }
  // One byte more than the limit tells a file that grew after the check.
  auto bytes = read_bytes_of_seen_file(path, before, limit + 1);
  if (!bytes || bytes->size() > limit || !is_valid_utf8(*bytes)) return std::nullopt;
  return bytes;
}

}  // namespace ravo::storage
