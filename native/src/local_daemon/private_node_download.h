// The private Node.js: choosing the user's or the private runtime, and
// downloading the latest 22.x with its SHA-256 checked before anything runs.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "common/result.h"
#include "local_daemon/daemon_context.h"
#include "local_daemon/install_flow.h"
#include "local_daemon/install_records.h"

namespace ravo::local_daemon {

struct ShasumsEntry {
  std::string sha256;
  std::string file_name;
  friend bool operator==(const ShasumsEntry&, const ShasumsEntry&) = default;
};

// The first line naming node-vX.Y.Z-<platform>-<arch>.tar.gz with a
// 64-character checksum.
std::optional<ShasumsEntry> select_node_archive(std::string_view shasums, std::string_view platform,
                                                std::string_view arch);

// Every member is `unpack_dir` or under it: no absolute path, no "..".
bool archive_listing_stays_inside(std::string_view listing, std::string_view unpack_dir);

// Appends its progress to `log`; the placed runtime or "私有 Node 下载失败:…".
Result<DaemonToolInfo> download_private_node(const DaemonContext& ctx, std::string& log);

struct NodeChoice {
  std::string bin_dir;
  std::string npm_path;
};

// The "Node.js" step: the login shell's node when recent enough, else the
// private one, else a download.
Result<StepFlow> choose_node_runtime(const DaemonContext& ctx,
                                     const std::optional<DaemonToolInfo>& login_node,
                                     const std::optional<DaemonToolInfo>& private_node,
                                     DaemonInstallOutcome& outcome, NodeChoice& choice);

}  // namespace ravo::local_daemon
