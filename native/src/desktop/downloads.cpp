/*
 * Decodes a base64 payload and writes it along one of two paths. A caller-chosen target is opened
 * in place and truncated, with its parent directories created first. Otherwise the Downloads
 * folder is worked out from the home directory and user-dirs.dirs, the proposed name is reduced to
 * a bare file name, and numbered candidates are tried until one can be created exclusively. Both
 * paths write through the same helper, which also closes the descriptor, and both answer the path
 * as lossy UTF-8.
 */
#include "desktop/downloads.h"

#include <errno.h>
#include <fcntl.h>
#include <pwd.h>
#include <stdlib.h>
#include <unistd.h>

#include <fmt/format.h>

#include <vector>

#include "common/base64.h"
#include "common/os_error.h"
#include "common/text.h"
#include "storage/file_helpers.h"

namespace ravo::desktop {

namespace {

std::string join(std::string_view dir, std::string_view name) {
  std::string out(dir);
  if (!out.empty() && out.back() != '/') out.push_back('/');
  out.append(name);
  return out;
}

// A lone "/" is kept, so the root does not turn into an empty path.
std::string_view without_trailing_slashes(std::string_view path) {
  while (path.size() > 1 && path.back() == '/') path.remove_suffix(1);
  return path;
}

// An empty home counts as none: joining "" with "Downloads" would give a relative path, and files
// would land in the current directory.
std::optional<std::string> home_dir(const AccountHomeLookup& account_home) {
  const char* home = ::getenv("HOME");
  if (home != nullptr && home[0] != '\0') return std::string(home);
  if (!account_home) return std::nullopt;
  std::optional<std::string> from_account = account_home();
  if (from_account && from_account->empty()) return std::nullopt;
  return from_account;
}

std::optional<std::string> read_small_file(const std::string& path) {
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return std::nullopt;
  std::string contents;
  char buffer[4096];
  for (;;) {
    ssize_t n = ::read(fd, buffer, sizeof buffer);
    // A signal can interrupt the read before any data arrives; that is not the end of the file.
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    contents.append(buffer, static_cast<std::size_t>(n));
  }
  ::close(fd);
  return contents;
}

// One line of user-dirs.dirs: XDG_DOWNLOAD_DIR="$HOME/Downloads" or
// XDG_DOWNLOAD_DIR="/absolute/path". Anything else names no folder.
std::optional<std::string> parse_download_line(std::string_view line, std::string_view home) {
  auto skip_blanks = [&] {
    while (!line.empty() && (line.front() == ' ' || line.front() == '\t')) line.remove_prefix(1);
  };
  auto consume = [&](std::string_view word) {
    // substr shortens itself to what is left of the line, so a line shorter than the word just
    // compares unequal.
    if (line.substr(0, word.size()) != word) return false;
    line.remove_prefix(word.size());
    return true;
  };

  skip_blanks();
  if (!consume("XDG_DOWNLOAD_DIR")) return std::nullopt;
  skip_blanks();
  if (!consume("=")) return std::nullopt;
  skip_blanks();
  if (!consume("\"")) return std::nullopt;
  // Searching from the end makes the last quote the closing one; whatever follows it is ignored.
  std::size_t close = line.rfind('"');
  if (close == std::string_view::npos) return std::nullopt;
  std::string_view value = line.substr(0, close);

  // "$HOME/dl" passes "dl" to join, while bare "$HOME" passes "" and yields the home with a slash.
  // "$HOMEX/y" fails on its sixth character and, not starting with "/", names no folder.
  if (value.substr(0, 5) == "$HOME" && (value.size() == 5 || value[5] == '/'))
    return join(home, value.substr(value.size() == 5 ? 5 : 6));
  if (!value.empty() && value.front() == '/') return std::string(value);
  return std::nullopt;
}

// The folder user-dirs.dirs names, when it names one other than the home
// (xdg-user-dirs marks a disabled folder by setting it to the home).
std::optional<std::string> xdg_download_dir(const std::string& home) {
  const char* config_home = ::getenv("XDG_CONFIG_HOME");
  // A relative or empty XDG_CONFIG_HOME is treated as if it were unset.
  std::string config_dir = config_home != nullptr && config_home[0] == '/'
                               ? std::string(config_home)
                               : join(home, ".config");
  std::optional<std::string> contents = read_small_file(join(config_dir, "user-dirs.dirs"));
  if (!contents) return std::nullopt;

  std::optional<std::string> found;
  std::string_view rest = *contents;
  while (!rest.empty()) {
    std::size_t newline = rest.find('\n');
    // On a last line without a newline the position is npos, and substr then takes everything that
    // remains.
    std::string_view line = rest.substr(0, newline);
    rest = newline == std::string_view::npos ? std::string_view() : rest.substr(newline + 1);
    // The file is a shell fragment: a later assignment wins.
    if (std::optional<std::string> value = parse_download_line(line, home))
      found = std::move(value);
  }
  if (!found) return std::nullopt;
  // Slashes are stripped from both sides because "$HOME/" expands to the home plus "/", which must
  // still count as the home.
  if (without_trailing_slashes(*found) == without_trailing_slashes(home)) return std::nullopt;
  return std::string(without_trailing_slashes(*found));
}

// Both members are views into the name that was split, so that string has to outlive them.
struct NameParts {
  std::string_view stem;
  std::string_view extension;  // with its dot; empty when there is none
};

// "archive.tar.gz" → "archive.tar" + ".gz"; ".env" has no extension (a
// leading dot is part of the name); "notes." → "notes" + ".".
NameParts split_extension(std::string_view name) {
  std::size_t dot = name.rfind('.');
  if (dot == std::string_view::npos || dot == 0) return {name, {}};
  return {name.substr(0, dot), name.substr(dot)};
}

Error write_failed(int err) { return Error("write failed: " + os_error_text(err)); }

// The umask narrows mode 0666, which applies only when the file is created. On failure errno is
// left for the caller to read.
int open_retrying(const std::string& path, int flags) {
  int fd;
  do {
    fd = ::open(path.c_str(), flags, 0666);
  } while (fd < 0 && errno == EINTR);
  return fd;
}

// Takes over the descriptor and closes it whether or not the write succeeded. A write error is
// reported ahead of a close error, being the earlier cause.
Result<void> write_and_close(int fd, std::string_view bytes) {
  Result<void> written = storage::write_all(fd, bytes);
  const int close_err = ::close(fd) == 0 ? 0 : errno;
  if (written.is_error()) return written.release_error().with_prefix("write failed: ");
  // Linux has already released the descriptor when close reports EINTR, so this is neither retried
  // nor counted as a failure.
  if (close_err != 0 && close_err != EINTR) return write_failed(close_err);
  return ok();
}

Result<std::string> save_to_target(const std::string& target, std::string_view bytes) {
  // open() stops at the first NUL, so "cut\0.txt" would otherwise create or truncate the file
  // "cut".
  if (target.find('\0') != std::string::npos)
    return Error(std::string("write failed: ") + storage::kNulInPathText);
  // A failure here returns the helper's own error, without the "write failed: " prefix. A bare
  // file name has no directory to create.
  if (std::optional<std::string> parent = storage::parent_of(target); parent && !parent->empty())
    TRY(storage::create_directories(*parent));
  int fd = open_retrying(target, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC);
  if (fd < 0) return write_failed(errno);
  TRY(write_and_close(fd, bytes));
  return to_lossy_utf8(target);
}

// Every candidate is created exclusively and without following a symbolic
// link, so an existing file (or a link planted under a free-looking name) is
// never replaced, not even by a name created between two attempts.
Result<std::string> save_to_downloads(std::string_view name, std::string_view bytes,
                                      const AccountHomeLookup& account_home) {
  Result<std::string> folder = download_dir(account_home);
  if (!folder) return folder;
  TRY(storage::create_directories(*folder));

  const std::string file_name = download_file_name(name);
  // The parts point into file_name, which must stay alive and unchanged for the whole loop.
  const NameParts parts = split_extension(file_name);
  constexpr int kLastNumber = 9999;
  // Attempt 1 uses the plain name, 2 to 9999 the numbered ones, and 10000 the process id. If that
  // is taken as well, the loop runs out and EEXIST is reported.
  for (int n = 1; n <= kLastNumber + 1; ++n) {
    std::string candidate;
    if (n == 1)
      candidate = file_name;
    else if (n <= kLastNumber)
      candidate = fmt::format("{} ({}){}", parts.stem, n, parts.extension);
    else
      candidate = fmt::format("{}-{}{}", parts.stem, ::getpid(), parts.extension);

    std::string path = join(*folder, candidate);
    int fd = open_retrying(path, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) {
      // Only a taken name is worth another candidate; an error such as a full disk or missing
      // permission is returned at once.
      if (errno == EEXIST) continue;
      return write_failed(errno);
    }
    TRY(write_and_close(fd, bytes));
    return to_lossy_utf8(path);
  }
  return write_failed(EEXIST);
}

}  // namespace

std::optional<std::string> account_home_from_passwd() {
  // sysconf gives -1 when it has no size to suggest; 4096 is then the starting point.
  long suggested = ::sysconf(_SC_GETPW_R_SIZE_MAX);
  std::vector<char> buffer(suggested > 0 ? static_cast<std::size_t>(suggested) : 4096);
  for (;;) {
    struct passwd entry {};
    struct passwd* result = nullptr;
    int rc = ::getpwuid_r(::getuid(), &entry, buffer.data(), buffer.size(), &result);
    // ERANGE means the entry did not fit. The buffer doubles until it reaches 1 MiB, after which
    // ERANGE ends in nullopt like other errors.
    if (rc == ERANGE && buffer.size() < (1u << 20)) {
      buffer.resize(buffer.size() * 2);
      continue;
    }
    if (rc != 0 || result == nullptr || result->pw_dir == nullptr || result->pw_dir[0] == '\0')
      return std::nullopt;
    // pw_dir points into the local buffer, so the text is copied out before returning.
    return std::string(result->pw_dir);
  }
}

Result<std::string> download_dir(const AccountHomeLookup& account_home) {
  std::optional<std::string> home = home_dir(account_home);
  if (!home) return Error("no download dir: unknown path");
  if (std::optional<std::string> xdg = xdg_download_dir(*home)) return std::move(*xdg);
  return join(*home, "Downloads");
}

std::string download_file_name(std::string_view name) {
  // Both separators count on every platform: "C:\Users\a\b.txt" becomes "b.txt", and "dir/" leaves
  // nothing and ends as "download".
  std::size_t separator = name.find_last_of("/\\");
  std::string_view last = separator == std::string_view::npos ? name : name.substr(separator + 1);
  // Trimming comes first, so a blank enclosed by control characters survives. The dot names are
  // checked after cleaning, since removing a control character can leave "..".
  std::string cleaned = remove_control_characters(trim_white_space(last));
  if (cleaned.empty() || cleaned == "." || cleaned == "..") return "download";
  return cleaned;
}

Result<std::string> save_download(std::string_view name, std::string_view bytes_base64,
                                  const std::optional<std::string>& target_path,
                                  const AccountHomeLookup& account_home) {
  // Decoding comes before any path work, so a bad payload leaves no file or directory behind.
  Result<std::string> bytes = base64_decode(bytes_base64);
  if (!bytes) return Error("bad payload: " + bytes.error());
  // Blankness only selects the branch; a target that is used goes on untrimmed.
  if (target_path && !is_blank(*target_path)) return save_to_target(*target_path, *bytes);
  return save_to_downloads(name, *bytes, account_home);
}

}  // namespace ravo::desktop
