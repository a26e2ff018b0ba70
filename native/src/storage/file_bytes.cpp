/*
 * Reads a file to its end in blocks of up to 16 KiB, reporting system errors as text, and tests
 * whether stat succeeds on a path.
 */
#include "storage/file_bytes.h"

#include <errno.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "common/os_error.h"
#include "common/unique_fd.h"

namespace ravo::storage {

Result<std::string> read_file_bytes(const std::string& path) {
  // Opening a directory read-only succeeds; the error for it comes from the first read below.
  UniqueFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
  if (!fd.valid()) return Error(os_error_text(errno));
  std::string bytes;
  char buffer[16384];
  while (true) {
    ssize_t n = ::read(fd.get(), buffer, sizeof buffer);
    if (n < 0) {
      if (errno == EINTR) continue;
      return Error(os_error_text(errno));
    }
    if (n == 0) break;
    bytes.append(buffer, static_cast<std::size_t>(n));
  }
  return bytes;
}

bool path_metadata_readable(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0;
}

}  // namespace ravo::storage
