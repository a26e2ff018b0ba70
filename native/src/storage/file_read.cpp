/*
 * Reads files and descriptors whole or up to a bound. The path readers open a descriptor and end
 * in read_up_to, the one read loop here; text is checked as UTF-8 once all its bytes are in. For
 * node files, read_text_file_limited takes the status with lstat and open_seen_regular_file
 * compares it with the opened file, with nullopt for any failure.
 */
#include "storage/file_read.h"

#include <errno.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>

#include "common/os_error.h"
#include "common/text.h"
#include "common/unique_fd.h"
#include "storage/file_helpers.h"

namespace ravo::storage {

Result<std::string> read_up_to(int fd, std::size_t limit, std::size_t size_hint) {
  std::string bytes;
  // One byte above the hint leaves room for the read that finds the end: a hint of 20000 gives
  // 20001 bytes, no hint gives 16384, and a smaller limit wins.
  bytes.resize(std::min(limit, std::max<std::size_t>(size_hint, 16383) + 1));
  std::size_t filled = 0;
  while (filled < limit) {
    // Growth goes 16384, 65536, 131072 and on, capped at the limit. As filled is below the limit
    // here, the next read has room; a zero-length read would look like the end of the file.
    if (filled == bytes.size()) {
      bytes.resize(std::min(limit, std::max<std::size_t>(bytes.size() * 2, 65536)));
    }
    const ssize_t n = ::read(fd, bytes.data() + filled, bytes.size() - filled);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return Error(os_error_text(errno));
    if (n == 0) break;
    filled += static_cast<std::size_t>(n);
  }
  bytes.resize(filled);
  return bytes;
}

Result<std::string> read_file_bytes(const std::string& path) {
  UniqueFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
  if (!fd.valid()) return Error(os_error_text(errno));
  return read_up_to(fd.get(), std::string::npos);
}

Result<std::optional<std::string>> read_utf8_file(const std::string& path) {
  if (path.find('\0') != std::string::npos) return Error(kNulInPathText);
  int opened = -1;
  do {
    opened = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  } while (opened < 0 && errno == EINTR);
  if (opened < 0) {
    if (errno == ENOENT) return std::optional<std::string>();
    return Error(os_error_text(errno));
  }
  const UniqueFd fd(opened);
  return std::optional<std::string>(TRY(read_utf8_text(fd.get())));
}

Result<std::string> read_utf8_text(int fd) {
  std::string bytes = TRY(read_up_to(fd, std::string::npos));
  if (!is_valid_utf8(bytes)) return Error(std::string(kNotUtf8StreamText));
  return bytes;
}

int open_seen_regular_file(const char* path, dev_t dev, ino_t ino) {
  // O_NOFOLLOW refuses a link only as the last component. O_NONBLOCK keeps a FIFO from holding up
  // the open until a writer comes.
  const int fd = ::open(path, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return -1;
  struct stat opened {};
  if (::fstat(fd, &opened) != 0 || !S_ISREG(opened.st_mode) || opened.st_dev != dev ||
      opened.st_ino != ino) {
    ::close(fd);
    return -1;
  }
  return fd;
}

std::optional<std::string> read_bytes_of_seen_file(const std::string& path, const struct stat& seen,
                                                   std::size_t max_bytes) {
  const UniqueFd fd(open_seen_regular_file(path.c_str(), seen.st_dev, seen.st_ino));
  if (!fd.valid()) return std::nullopt;
  // The seen size only sizes the buffer; max_bytes is the bound, as the file may have grown.
  auto bytes = read_up_to(fd.get(), max_bytes, static_cast<std::size_t>(seen.st_size));
  if (bytes.is_error()) return std::nullopt;
  return bytes.release_value();
}

std::optional<std::string> read_text_file_limited(const std::string& path, std::size_t limit) {
  struct stat before {};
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
