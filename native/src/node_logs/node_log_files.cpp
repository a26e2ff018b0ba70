/*
 * Lists, checks and opens the log files of one logs directory. Listing canonicalises the
 * directory, filters its entries by name and sends the survivors through the same resolution that
 * a single lookup uses. Resolution keeps the device and inode it saw, and opening hands them on so
 * that a file swapped in between is refused. File system errors come back as nullopt, an empty
 * list, -1 or a failed flag.
 */
#include "node_logs/node_log_files.h"

#include "common/path_prefix.h"
#include "common/text.h"
#include "local_node/secret_patterns.h"
#include "storage/file_read.h"
#include "storage/path_has_no_symlinks.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <tuple>

namespace ravo::node_logs {

namespace fs = std::filesystem;

namespace {

bool is_daily_name(std::string_view name) {
  return RE2::FullMatch(name, local_node::daily_log_file_re());
}

// Accepts a single path component only. The backslash is refused too, although POSIX allows it
// inside a file name.
bool name_is_plain(std::string_view name) {
  return !name.empty() && name != "." && name != ".." &&
         name.find_first_of("/\\") == std::string_view::npos;
}

// path("a/b/") iterates a, b, "": compare without a trailing separator.
fs::path without_trailing_separator(const fs::path& p) {
  // Stops at one character, so the root "/" stays as it is.
  std::string s = p.native();
  while (s.size() > 1 && s.back() == '/') s.pop_back();
  return fs::path(s);
}

}  // namespace

bool is_log_file_name(std::string_view name) {
  return is_daily_name(name) || RE2::FullMatch(name, local_node::start_log_file_re());
}

std::optional<ResolvedLogFile> resolve_node_log_path(const fs::path& logs_dir, const fs::path& root,
                                                     std::string_view name) {
  if (!name_is_plain(name) || !is_log_file_name(name)) return std::nullopt;
  const fs::path dir = without_trailing_separator(logs_dir);
  const fs::path joined = dir / fs::path(std::string(name));
  if (joined.filename() != fs::path(std::string(name)) ||
      !paths_equal_by_component(joined.parent_path(), dir)) {
    return std::nullopt;
  }
  struct stat st {};
  // lstat does not follow a link in the last component, so a link is seen as a link and fails the
  // regular-file test.
  if (::lstat(joined.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return std::nullopt;
  std::error_code ec;
  const fs::path canonical = fs::canonical(joined, ec);
  // The parent of the canonical path must equal `dir` component by component, so a `logs_dir` that
  // itself runs through a link, or is relative, gets every name refused.
  if (ec || !path_is_within(canonical, root) ||
      !paths_equal_by_component(canonical.parent_path(), dir)) {
    return std::nullopt;
  }
  ResolvedLogFile file;
  file.path = canonical;
  file.size = static_cast<std::uint64_t>(st.st_size);
  // Both fields stay 0 for a time before the epoch, so -100 s and -200 s compare as equal.
  if (st.st_mtim.tv_sec >= 0) {
    file.mtime_sec = st.st_mtim.tv_sec;
    file.mtime_nsec = st.st_mtim.tv_nsec;
  }
  file.dev = st.st_dev;
  file.ino = st.st_ino;
  return file;
}

std::optional<fs::path> canonical_logs_dir(const fs::path& logs_dir, const fs::path& root) {
  if (!storage::is_real_directory(logs_dir)) return std::nullopt;
  std::error_code ec;
  fs::path canonical = fs::canonical(logs_dir, ec);
  if (ec || !path_is_within(canonical, root)) return std::nullopt;
  return canonical;
}

std::vector<std::string> list_node_log_files(const fs::path& logs_dir, const fs::path& root,
                                             std::size_t wanted) {
  const auto dir = canonical_logs_dir(logs_dir, root);
  if (!dir) return {};
  const fs::path& canonical = *dir;
  std::error_code ec;

  std::vector<std::string> daily;
  struct StartLog {
    std::int64_t sec;
    std::int64_t nsec;
    std::string name;
  };
  std::vector<StartLog> start_logs;
  fs::directory_iterator it(canonical, ec);
  if (ec) return {};
  for (; it != fs::directory_iterator(); it.increment(ec)) {
    if (ec) return {};
    std::string name = it->path().filename().native();
    // Name checks first: entries that are no log cost no system call.
    if (!is_valid_utf8(name) || !name_is_plain(name) || !is_log_file_name(name)) continue;
    // The canonical directory is passed, not `logs_dir`: resolution compares parents with it and
    // would refuse files reached by another spelling.
    const auto resolved = resolve_node_log_path(canonical, root, name);
    if (!resolved) continue;
    if (is_daily_name(name)) {
      daily.push_back(std::move(name));
    } else {
      start_logs.push_back({resolved->mtime_sec, resolved->mtime_nsec, std::move(name)});
    }
  }
  // A failed increment turns the iterator into the end iterator, so the loop just stops and the
  // error is seen here. A partial listing is dropped.
  if (ec) return {};

  if (!daily.empty()) {
    // std::string compares as unsigned bytes; date names sort by date.
    std::sort(daily.begin(), daily.end());
    // Keeps the tail, which holds the newest names: of three names with `wanted` 2 the first one
    // goes.
    if (daily.size() > wanted) daily.erase(daily.begin(), daily.end() - static_cast<long>(wanted));
    return daily;
  }
  if (start_logs.empty()) return {};
  // Nanoseconds break ties in seconds, and the name breaks ties in both, so the choice does not
  // depend on directory order.
  const auto newest = std::max_element(
      start_logs.begin(), start_logs.end(), [](const StartLog& a, const StartLog& b) {
        return std::tie(a.sec, a.nsec, a.name) < std::tie(b.sec, b.nsec, b.name);
      });
  return {newest->name};
}

int open_resolved_log_file(const ResolvedLogFile& file) {
  return storage::open_seen_regular_file(file.path.c_str(), file.dev, file.ino);
}

ReadOutcome pread_fully(int fd, char* buffer, std::size_t length, std::uint64_t offset) {
  ReadOutcome out;
  while (out.bytes < length) {
    const std::size_t want = std::min<std::size_t>(length - out.bytes, 0x7fffffff);
    // pread leaves the descriptor's own position alone. After a short read of 4 out of 10 bytes at
    // offset 100, the next round asks for 6 bytes at 104.
    const ssize_t n = ::pread(fd, buffer + out.bytes, want, static_cast<off_t>(offset + out.bytes));
    if (n < 0) {
      if (errno == EINTR) continue;
      out.failed = true;
      break;
    }
    // End of file is no failure: the caller sees fewer bytes than it asked for with `failed` still
    // false.
    if (n == 0) break;
    out.bytes += static_cast<std::size_t>(n);
  }
  return out;
}

}  // namespace ravo::node_logs
