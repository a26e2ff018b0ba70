/*
 * Records in a file which process owns the Hub's data, and reads that record back. The file's
 * existence is the lock and its text names the owner: acquire creates it with our own pid, and
 * hand_to later rewrites it through the same descriptor.
 */
#include "local_hub/ownership_lock.h"

#include <errno.h>
#include <fcntl.h>
#include <unistd.h>

#include "common/os_error.h"
#include "common/text.h"
#include "storage/file_helpers.h"
#include "storage/file_read.h"

namespace ravo::local_hub {

namespace {

std::string pid_line(pid_t pid) { return fmt::format("{}\n", pid); }

}  // namespace

Result<OwnershipLock> OwnershipLock::acquire(const std::string& path) {
  // O_EXCL makes the check and the creation one step: if the file already exists the open fails,
  // so two starters cannot both succeed.
  UniqueFd fd(::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666));
  if (!fd.valid()) {
    return Error::format("cannot acquire local Hub ownership: {}", os_error_text(errno));
  }
  Result<void> written = storage::write_all(fd.get(), pid_line(::getpid()));
  // A file left behind here would make the next acquire fail.
  if (written.is_error()) {
    ::unlink(path.c_str());
    return written.release_error();
  }
  return OwnershipLock(path, std::move(fd));
}

Result<void> OwnershipLock::hand_to(pid_t pid) {
  // Without the truncation, "678\n" written over "12345\n" would leave "678\n5\n".
  if (::ftruncate(fd_.get(), 0) != 0) return Error(os_error_text(errno));
  const std::string line = pid_line(pid);
  std::size_t done = 0;
  while (done < line.size()) {
    // The descriptor's own position still stands after the first pid, so the offset is given
    // explicitly; a plain write would leave a gap of zero bytes in front.
    ssize_t n =
        ::pwrite(fd_.get(), line.data() + done, line.size() - done, static_cast<off_t>(done));
    if (n < 0) {
      if (errno == EINTR) continue;
      return Error(os_error_text(errno));
    }
    done += static_cast<std::size_t>(n);
  }
  return ok();
}

std::optional<std::int64_t> parse_lock_owner(std::string_view bytes) {
  if (!is_valid_utf8(bytes)) return std::nullopt;
  std::string_view text = trim_white_space(bytes);
  if (!text.empty() && text.front() == '+') text.remove_prefix(1);
  if (text.empty()) return std::nullopt;
  std::int64_t value = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
    value = value * 10 + (c - '0');
    // Checked after each digit, so value cannot overflow however long the text is: "4294967295" is
    // refused at its tenth digit.
    if (value > 2147483647) return std::nullopt;
  }
  if (value < 1) return std::nullopt;
  return value;
}

std::optional<std::int64_t> read_lock_owner(const std::string& path) {
  auto bytes = storage::read_file_bytes(path);
  if (!bytes) return std::nullopt;
  return parse_lock_owner(*bytes);
}

}  // namespace ravo::local_hub
