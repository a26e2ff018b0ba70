/*
 * Opens a file, reads it to its end in 16 KiB pieces and returns it as text, retrying calls a
 * signal interrupted.
 */
#include "storage/utf8_file_read.h"

#include <errno.h>
#include <fcntl.h>
#include <unistd.h>

#include "common/os_error.h"
#include "common/text.h"
#include "storage/file_helpers.h"

namespace ravo::storage {

Result<std::optional<std::string>> read_utf8_file(const std::string& path) {
  if (path.find('\0') != std::string::npos) return Error(kNulInPathText);
  int fd = -1;
  do {
    fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) {
    if (errno == ENOENT) return std::optional<std::string>();
    return Error(os_error_text(errno));
  }
  std::string bytes;
  char buffer[16384];
  for (;;) {
    const ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n < 0) {
      if (errno == EINTR) continue;
      // Saved first, because close may change errno.
      const int err = errno;
      ::close(fd);
      return Error(os_error_text(err));
    }
    if (n == 0) break;
    bytes.append(buffer, static_cast<std::size_t>(n));
  }
  ::close(fd);
  // Checked on the whole text, since a character may be split between two reads.
  if (!is_valid_utf8(bytes)) return Error(std::string(kNotUtf8StreamText));
  return std::optional<std::string>(std::move(bytes));
}

}  // namespace ravo::storage
