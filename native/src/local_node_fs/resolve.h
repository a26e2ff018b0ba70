// The path rules applied to one request: a node-relative path becomes a
// checked file inside the working directory, or a refusal with a fixed code
// and message.
//
//   auto resolved = resolve_node_file(info, "docs/a.txt", /*allow_root_and_dirs=*/false);
//   if (auto* refusal = std::get_if<NodePathRefusal>(&resolved)) ...
//
// Everything here decides by path. Callers then use the file only through
// open_beneath (beneath.h) with the status kept here, so a file swapped after
// the checks is refused instead of read.
#pragma once

#include "local_node/local_node_info.h"

#include <sys/stat.h>

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

namespace ravo::local_node_fs {

namespace refusal_code {
inline constexpr std::string_view kUnmatched = "unmatched";
inline constexpr std::string_view kInvalidPath = "invalid_path";
inline constexpr std::string_view kSecret = "secret";
inline constexpr std::string_view kForbidden = "forbidden";
inline constexpr std::string_view kNotFound = "not_found";
inline constexpr std::string_view kBlockedExecutable = "blocked_executable";
}  // namespace refusal_code

namespace refusal_text {
inline constexpr std::string_view kUncShare = "已拦截 UNC 网络共享路径，禁止本机直读或打开";
inline constexpr std::string_view kInvalidPath =
    "文件路径不合法，仅允许访问节点工作目录以内的相对路径";
inline constexpr std::string_view kSecret = "该文件属于敏感凭据，已禁止本机直读或打开";
inline constexpr std::string_view kRestricted = "该文件位于受限目录内，不允许直接访问";
inline constexpr std::string_view kNotFound = "本机工作目录中未找到该文件，可能已被移动或删除";
inline constexpr std::string_view kStatusUnreadable = "无法读取该文件的本机权限信息";
inline constexpr std::string_view kSymlinkOnTheWay = "已拦截指向受控目录外部的符号链接";
inline constexpr std::string_view kOutsideBoundary =
    "文件路径超出节点工作目录安全边界（符号链接已拦截）";
inline constexpr std::string_view kGone = "本机文件已不可访问";
inline constexpr std::string_view kHardLink =
    "已拦截硬链接文件或无法确认链接数，不允许本机直读或打开";
inline constexpr std::string_view kSymlinkTarget = "已拦截符号链接文件";
inline constexpr std::string_view kNotRegular = "目标不是可打开的普通文件";
}  // namespace refusal_text

struct NodePathRefusal {
  std::string code;
  std::string message;
  friend bool operator==(const NodePathRefusal&, const NodePathRefusal&) = default;
};

struct ResolvedNodeFile {
  std::filesystem::path path;  // canonical, absolute
  std::string rel_path;        // "/"-joined, empty for the working directory
  struct stat status {};       // lstat of `path`; its identity is what open_beneath expects
};

using NodeFileResolution = std::variant<ResolvedNodeFile, NodePathRefusal>;

NodeFileResolution resolve_node_file(const local_node::LocalNodeInfo& node,
                                     std::string_view rel_path, bool allow_root_and_dirs);

// The canonical target of `rel_path` inside `workdir`: normalised again,
// walked without meeting a link, canonicalised and contained component by
// component. None otherwise.
std::optional<std::filesystem::path> join_node_relative_path(const std::filesystem::path& workdir,
                                                             std::string_view rel_path);

// `path` without the leading components of `workdir`, joined with "/"; empty
// when `path` does not begin with them (or is `workdir` itself).
std::string relative_path_within_workdir(const std::filesystem::path& workdir,
                                         const std::filesystem::path& path);

// A target that vanished after the checks; the error itself is dropped.
NodePathRefusal file_gone_error(int os_error);

// Whether a status error means "does not exist". Only ENOENT does: a file
// used as a directory (ENOTDIR), a name too long or an unreadable directory
// are other errors.
inline bool is_not_found_error(int err) { return err == ENOENT; }

}  // namespace ravo::local_node_fs
