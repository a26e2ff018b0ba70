/*
 * Builds a node's directory tree on disk and puts a real Unix socket in it. A caller makes the
 * node directory, writes its files, listens, and then writes the record, because default_record
 * copies the path, device and inode that the last successful listen stored in the object. The
 * object holds one listening descriptor and remembers the records it wrote, so that its destructor
 * can withdraw both. File helpers ignore errors, while the socket calls return theirs through
 * Result.
 */
#include "node/node_tree.h"

#include "common/os_error.h"
#include "common/sha256.h"
#include "storage/file_helpers.h"

#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <utility>

namespace ravo::standins {

namespace fs = std::filesystem;

void write_private_file(const fs::path& path, const std::string& text) {
  // The mode given to open counts just for a new file and is cut by the umask, so fchmod sets 0600
  // on the descriptor before the text goes in. A file that cannot be opened is skipped without a
  // report.
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  if (fd < 0) return;
  ::fchmod(fd, 0600);
  (void)storage::write_all(fd, text);
  ::close(fd);
}

NodeTree::NodeTree() {
  char templ[] = "/tmp/rvXXXXXX";
  // mkdtemp fills in the X's in place. On failure home_ stays empty, which is what ok() tests.
  if (::mkdtemp(templ) == nullptr) return;
  home_ = templ;
  owns_home_ = true;
  make_private_dirs(ravo_dir());
}

NodeTree::NodeTree(fs::path home) : home_(std::move(home)) { make_private_dirs(ravo_dir()); }

NodeTree::~NodeTree() {
  close_socket();
  std::error_code ec;
  for (const auto& record : records_) fs::remove(record, ec);
  // A home passed in by the caller loses just the socket and the records; the rest of its tree
  // stays.
  if (owns_home_) {
    // Breakers may have left directories without search permission.
    for (auto it = fs::recursive_directory_iterator(
             home_, fs::directory_options::skip_permission_denied, ec);
         !ec && it != fs::recursive_directory_iterator(); it.increment(ec)) {
      // is_directory follows links, so the symlink test keeps chmod from reaching a directory
      // outside the home. The iterator descends in increment, after this chmod, so a closed
      // directory can be entered.
      if (it->is_directory(ec) && !it->is_symlink(ec)) ::chmod(it->path().c_str(), 0700);
    }
    fs::remove_all(home_, ec);
  }
}

void NodeTree::make_private_dirs(const fs::path& dir) {
  std::error_code ec;
  fs::create_directories(dir, ec);
  // Every level below home is the node's own, so each is made private.
  fs::path level = dir;
  // With home /tmp/h and dir /tmp/h/.ravo/nodes/n1, this sets n1, nodes and .ravo and stops before
  // /tmp/h.
  while (!level.empty() && level != home_ && level.has_relative_path()) {
    ::chmod(level.c_str(), 0700);
    if (level.parent_path() == level) break;
    level = level.parent_path();
  }
}

fs::path NodeTree::make_node_dir(NodePlace place, const std::string& dir_name) {
  fs::path dir;
  switch (place) {
    case NodePlace::nodes: dir = ravo_dir() / "nodes" / dir_name; break;
    case NodePlace::daemon:
      dir = ravo_dir() / "app" / "local-daemon" / ".ravo" / "nodes" / dir_name;
      break;
    case NodePlace::daemon_home:
      dir = ravo_dir() / "app" / "local-daemon" / "home" / ".ravo" / "nodes" / dir_name;
      break;
    case NodePlace::ravo: dir = ravo_dir(); break;
  }
  make_private_dirs(dir);
  return dir;
}

fs::path NodeTree::make_hint_node_dir(const fs::path& base, const std::string& dir_name) {
  fs::path dir = base / ".ravo" / "nodes" / dir_name;
  std::error_code ec;
  fs::create_directories(dir, ec);
  // The walk ends at base and leaves base's own mode alone. make_private_dirs would not meet home_
  // on the way up from here and would go on towards the root.
  for (fs::path level = dir; level != base && level.has_relative_path();
       level = level.parent_path()) {
    ::chmod(level.c_str(), 0700);
  }
  return dir;
}

void NodeTree::write_config(const fs::path& node_dir, const nlohmann::json& config) {
  // The replace handler turns invalid UTF-8 into U+FFFD, where the default one would throw.
  write_config_text(node_dir,
                    config.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace));
}

void NodeTree::write_config_text(const fs::path& node_dir, const std::string& text) {
  write_private_file(node_dir / "config.json", text);
}

void NodeTree::write_secrets_env(const fs::path& node_dir, const std::string& text) {
  write_private_file(node_dir / "secrets.env", text);
}

void NodeTree::make_logs(const fs::path& node_dir, LogsKind kind) {
  const fs::path logs = node_dir / "logs";
  std::error_code ec;
  switch (kind) {
    case LogsKind::directory:
      fs::create_directory(logs, ec);
      ::chmod(logs.c_str(), 0700);
      break;
    case LogsKind::file: write_private_file(logs, "not a directory\n"); break;
    case LogsKind::symlink_to_directory:
      fs::create_directory(node_dir / "logs.real", ec);
      fs::create_directory_symlink(node_dir / "logs.real", logs, ec);
      break;
  }
}

void NodeTree::replace_with_symlink(const fs::path& path) {
  fs::path real = path;
  real += ".real";
  std::error_code ec;
  // The rename comes first because create_symlink fails on a name that exists.
  fs::rename(path, real, ec);
  fs::create_symlink(real, path, ec);
}

std::string NodeTree::socket_name(const std::string& node_id) {
  // The name has 21 characters whatever the id's length. In a fresh home the whole path takes 13 +
  // 11 + 21 = 45 bytes.
  return sha256_hex(node_id).substr(0, 16) + ".sock";
}

Result<void> NodeTree::listen_socket(const std::string& node_id) {
  const fs::path run = run_dir();
  std::error_code ec;
  fs::create_directories(run, ec);
  ::chmod(run.c_str(), 0700);
  return listen_socket_at(run / socket_name(node_id));
}

Result<void> NodeTree::listen_socket_at(const fs::path& path) {
  // bind fails on an existing path, so both the previous socket and a leftover file must go first.
  close_socket();
  ::unlink(path.c_str());
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  // The >= keeps a byte for the terminating NUL, which the memcpy copies along.
  if (path.native().size() >= sizeof(address.sun_path)) {
    return Error::format("socket path too long: {}", path.native());
  }
  std::memcpy(address.sun_path, path.c_str(), path.native().size() + 1);
  const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return Error::format("socket: {}", os_error_text(errno));
  if (::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
    // close may overwrite errno, so it is saved first.
    const int err = errno;
    ::close(fd);
    return Error::format("bind {}: {}", path.native(), os_error_text(err));
  }
  // bind leaves the umask's mode (0755 under 022) and fchmod on the socket
  // does not reach the path: only chmod on the path gives 0600.
  ::chmod(path.c_str(), 0600);
  struct stat st {};
  // The path is examined rather than the descriptor, because fstat on a socket gives another inode
  // than the file in the directory. Clients are refused until listen succeeds, by which time the
  // mode is set.
  if (::listen(fd, 16) != 0 || ::stat(path.c_str(), &st) != 0) {
    const int err = errno;
    ::close(fd);
    ::unlink(path.c_str());
    return Error::format("listen {}: {}", path.native(), os_error_text(err));
  }
  socket_fd_ = fd;
  socket_path_ = path;
  socket_dev_ = static_cast<std::uint64_t>(st.st_dev);
  socket_ino_ = static_cast<std::uint64_t>(st.st_ino);
  return ravo::ok();
}

Result<void> NodeTree::rebind_socket() {
  const fs::path path = socket_path_;
  fs::path beside = path;
  beside += ".new";
  // With socket_fd_ at -1, the close_socket inside listen_socket_at does nothing, so the old
  // socket file keeps its place until the rename replaces it.
  const int old_fd = std::exchange(socket_fd_, -1);
  auto listening = listen_socket_at(beside);
  if (!listening) {
    ::close(old_fd);
    return listening;
  }
  // Both inodes exist at the moment of the rename, so they differ.
  std::error_code ec;
  fs::rename(beside, path, ec);
  ::close(old_fd);
  // listen_socket_at stored the ".new" path; close_socket must later unlink the final one. Device
  // and inode survive the rename and need no update.
  socket_path_ = path;
  if (ec) return Error::format("rename {}: {}", beside.native(), ec.message());
  return ravo::ok();
}

void NodeTree::close_socket() {
  if (socket_fd_ < 0) return;
  ::close(socket_fd_);
  socket_fd_ = -1;
  ::unlink(socket_path_.c_str());
}

nlohmann::json NodeTree::default_record(const std::string& node_id, const std::string& hub_origin,
                                        const std::optional<std::string>& network_id,
                                        const std::string& token) const {
  // Call this after a successful listen: before the first one the endpoint is empty and device and
  // inode are 0.
  nlohmann::json record = {
      {"version", 1},
      {"transport", "unix"},
      {"node_id", node_id},
      {"hub_url_origin", hub_origin},
      {"endpoint", socket_path_.native()},
      {"token", token},
      {"socket_dev", socket_dev_},
      {"socket_ino", socket_ino_},
  };
  if (network_id) record["network_id"] = *network_id;
  return record;
}

void NodeTree::write_record(const fs::path& node_dir, const nlohmann::json& record) {
  write_record_text(node_dir,
                    record.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace));
}

void NodeTree::write_record_text(const fs::path& node_dir, const std::string& text) {
  const fs::path target = record_path(node_dir);
  fs::path temporary = target;
  temporary += ".tmp";
  write_private_file(temporary, text);
  std::error_code ec;
  // The rename swaps the file in one step, so a reader finds the old record or the new one, not a
  // half-written text.
  fs::rename(temporary, target, ec);
  records_.push_back(target);
}

std::string NodeTree::record_text_of_size(const nlohmann::json& record, std::size_t size) {
  std::string text = record.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
  // `,"pad":""` adds 9 bytes before the closing brace, then the filler.
  const std::size_t base = text.size() + 9;
  // For {"a":1}, 7 bytes, base is 16: size 20 adds four x's, and size 10 returns the text
  // unpadded. The record must be a non-empty object, since the padding starts with a comma.
  if (size < base) return text;
  text.pop_back();
  text += ",\"pad\":\"" + std::string(size - base, 'x') + "\"}";
  return text;
}

}  // namespace ravo::standins
