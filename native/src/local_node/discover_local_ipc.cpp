/*
 * Checks the record file, then its fields against the session, then the run directory, then the
 * socket, and returns the endpoint or the first refusal. The order carries meaning: fields are
 * read only after the record's owner and mode pass, and the run directory's canonical path must be
 * known before the socket's parent is compared with it. Two lstat results are used again later:
 * the record's goes to the read, and the socket's is matched with the device and inode the record
 * names.
 */
#include "local_node/discover_local_ipc.h"

#include "common/path_prefix.h"
#include "common/text.h"
#include "local_node/discovery_record.h"
#include "local_node/url_origin.h"
#include "storage/file_read.h"
#include "storage/path_has_no_symlinks.h"

#include <fmt/format.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

namespace ravo::local_node {

namespace fs = std::filesystem;

namespace {

DiscoveryRefusal refuse(std::string_view code, std::string message) {
  return DiscoveryRefusal{std::string(code), std::move(message)};
}

// The head already ends in a 0 and three octal digits follow, so mode 0644 shows as 0644. Bits
// above 0777 are dropped, as in the checks themselves.
std::string mode_message(std::string_view head, mode_t mode) {
  return fmt::format("{}{:03o}），拒绝直连", head, static_cast<unsigned>(mode & 0777));
}

}  // namespace

DiscoveryOutcome discover_local_ipc(const fs::path& node_dir, const std::string& home,
                                    std::string_view node_id, std::string_view server_url,
                                    const std::optional<std::string>& network_id, uid_t euid) {
  const fs::path record_path = node_dir / "local-ipc.json";
  const fs::path run_dir = fs::path(home) / ".ravo" / "run";

  // A missing path fails here too, so a node without a record gets unsafe_discovery_path. The
  // lstat refusal below is reached only when this check passed and the file cannot be examined
  // afterwards.
  if (!storage::path_has_no_symlinks(record_path)) {
    return refuse("unsafe_discovery_path", "local-ipc.json 路径不存在或包含符号链接，拒绝直连");
  }
  struct stat record_st {};
  if (::lstat(record_path.c_str(), &record_st) != 0) {
    return refuse("discovery_missing", "本机节点未开启私有 IPC，已回退 Hub 通道");
  }
  if (!S_ISREG(record_st.st_mode)) {
    return refuse("unsafe_discovery_file", "local-ipc.json 不是普通文件或为符号链接，拒绝直连");
  }
  if (static_cast<std::size_t>(record_st.st_size) > storage::kDiscoveryRecordLimit) {
    return refuse("discovery_too_large", "local-ipc.json 超出体积上限，拒绝直连");
  }
  if (record_st.st_uid != euid) {
    return refuse("discovery_owner_mismatch", "local-ipc.json 属主与当前用户不一致，拒绝直连");
  }
  // An exact match, not an upper bound: 0400 is refused just as 0644 is, while 04600 passes
  // because the bits above 0777 are masked off.
  if ((record_st.st_mode & 0777) != 0600) {
    return refuse("unsafe_discovery_mode",
                  mode_message("local-ipc.json 权限必须为 0600（当前 0", record_st.st_mode));
  }
  // Passes the earlier lstat result along with the path and allows one byte over the limit, so a
  // record that grew in the meantime is reported as too large and not parsed as cut-off JSON.
  const auto bytes = storage::read_bytes_of_seen_file(record_path.string(), record_st,
                                                      storage::kDiscoveryRecordLimit + 1);
  if (!bytes) return refuse("discovery_read_failed", "无法读取 local-ipc.json");
  if (bytes->size() > storage::kDiscoveryRecordLimit) {
    return refuse("discovery_too_large", "local-ipc.json 超出体积上限，拒绝直连");
  }
  auto parsed = read_discovery_record(*bytes);
  if (!parsed) return refuse("invalid_discovery_json", "local-ipc.json 格式无效");
  const RawDiscoveryRecord& record = *parsed;

  if (record.version != 1) {
    return refuse("protocol_version_mismatch", "本机 IPC 协议版本不兼容，已回退 Hub 通道");
  }
  if (record.transport != "unix") {
    return refuse("unsupported_transport", "不支持的本机 IPC 传输类型，已回退 Hub 通道");
  }
  // Compared as written, without trimming, so " n1" does not match n1.
  if (record.node_id != node_id) {
    return refuse("node_id_mismatch", "local-ipc.json 中的 node_id 与目标节点不一致，拒绝直连");
  }
  if (trim_white_space(record.token).empty()) {
    return refuse("missing_token", "local-ipc.json 缺少握手凭据，拒绝直连");
  }
  const auto session_origin = url_origin(server_url);
  if (!session_origin) return refuse("invalid_hub_origin", "当前会话 Hub 地址无效，拒绝直连");
  const std::string_view record_origin = trim_white_space(record.hub_url_origin);
  if (record_origin.empty() || url_origin(record_origin) != session_origin) {
    return refuse("hub_origin_mismatch", "本机节点所属服务器与当前登录账号不一致，拒绝直连");
  }
  // An absent, empty or blank network all become an empty view and match each other. A network
  // named on one side only is a mismatch.
  const std::string_view session_network = network_id ? trim_white_space(*network_id)
                                                      : std::string_view();
  if (trim_white_space(record.network_id) != session_network) {
    return refuse("network_id_mismatch", "本机节点所属网络与当前登录网络不一致，拒绝直连");
  }

  if (!storage::path_has_no_symlinks(run_dir)) {
    return refuse("unsafe_run_dir", "~/.ravo/run 不存在或路径中包含符号链接，拒绝直连");
  }
  struct stat run_st {};
  if (::lstat(run_dir.c_str(), &run_st) != 0) {
    return refuse("run_dir_missing", "~/.ravo/run 目录不存在，已回退 Hub 通道");
  }
  if (!S_ISDIR(run_st.st_mode))
    return refuse("unsafe_run_dir", "~/.ravo/run 不是普通目录，拒绝直连");
  if (run_st.st_uid != euid) {
    return refuse("run_dir_owner_mismatch", "~/.ravo/run 属主与当前用户不一致，拒绝直连");
  }
  if ((run_st.st_mode & 0777) != 0700) {
    return refuse("unsafe_run_dir_mode",
                  mode_message("~/.ravo/run 权限必须为 0700（当前 0", run_st.st_mode));
  }
  // The error_code overload of canonical turns a failure into a refusal where the other would
  // throw. The same ec serves the socket's parent, as canonical clears it on success.
  std::error_code ec;
  const fs::path canonical_run = fs::canonical(run_dir, ec);
  if (ec) return refuse("unsafe_run_dir", "无法校验 ~/.ravo/run 规范路径，拒绝直连");

  const std::string endpoint(trim_white_space(record.endpoint));
  // Counted in bytes after trimming: 103 passes, 104 is refused. The empty test also has to come
  // before front() below.
  if (endpoint.empty() || endpoint.size() > kMaxEndpointBytes) {
    return refuse("invalid_endpoint", "本机 IPC socket 路径长度不合法，拒绝直连");
  }
  if (endpoint.front() != '/' || !storage::path_has_no_symlinks(endpoint)) {
    return refuse("unsafe_socket_path", "本机 IPC socket 路径非法或包含符号链接，拒绝直连");
  }
  const fs::path socket_path(endpoint);
  // The expected name comes from the node id that was asked for and not from the record, so a
  // record pointing at another name in the same directory is refused.
  if (socket_path.filename() != expected_socket_name(node_id)) {
    return refuse("socket_name_mismatch", "本机 IPC socket 文件名与目标节点不匹配，拒绝直连");
  }
  const fs::path parent = socket_path.parent_path();
  if (parent.empty() || parent == socket_path) {
    return refuse("unsafe_socket_path", "本机 IPC socket 缺少父目录，拒绝直连");
  }
  // Canonical forms make run/./x.sock and run/x.sock share a parent. The two directories must be
  // equal, so a socket in run/sub is refused although it lies below run.
  const fs::path canonical_parent = fs::canonical(parent, ec);
  if (ec) return refuse("unsafe_socket_path", "无法校验 socket 父目录规范路径，拒绝直连");
  if (!paths_equal_by_component(canonical_parent, canonical_run)) {
    return refuse("socket_outside_run_dir",
                  "本机 IPC socket 不在受控 ~/.ravo/run 目录内，拒绝直连");
  }
  struct stat socket_st {};
  if (::lstat(endpoint.c_str(), &socket_st) != 0) {
    return refuse("socket_missing", "本机 IPC socket 文件不存在，已回退 Hub 通道");
  }
  if (!S_ISSOCK(socket_st.st_mode)) {
    return refuse("unsafe_socket_type", "目标端点不是真实 Unix Socket，拒绝直连");
  }
  if (socket_st.st_uid != euid) {
    return refuse("socket_owner_mismatch", "本机 IPC socket 属主与当前用户不一致，拒绝直连");
  }
  if ((socket_st.st_mode & 0777) != 0600) {
    return refuse("unsafe_socket_mode",
                  mode_message("本机 IPC socket 权限必须为 0600（当前 0", socket_st.st_mode));
  }
  // Both must hold a value before they are dereferenced below; a null in the record counts the
  // same as an absent key.
  if (!record.socket_dev || !record.socket_ino) {
    return refuse("socket_identity_missing",
                  "local-ipc.json 缺少 socket 设备/inode 指纹，拒绝直连");
  }
  // dev_t and ino_t are unsigned 64-bit on Linux: compared unchanged.
  if (*record.socket_ino == 0 ||
      static_cast<std::uint64_t>(socket_st.st_ino) != *record.socket_ino ||
      static_cast<std::uint64_t>(socket_st.st_dev) != *record.socket_dev) {
    return refuse("socket_identity_mismatch",
                  "本机 IPC socket 与 local-ipc.json 记录的设备/inode 不一致，拒绝直连");
  }
  return LocalIpcEndpoint{record.node_id, endpoint, record.token};
}

}  // namespace ravo::local_node
