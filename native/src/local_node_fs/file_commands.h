// Reveal, open and binary read of one node file: the request, the common
// preamble, the path rules, the use through a descriptor beneath the
// working directory, and the result records.
#pragma once

#include "local_node/local_node_info.h"
#include "local_node_fs/file_requests.h"
#include "local_node_fs/node_fs_services.h"
#include "local_node_fs/resolve.h"

#include <nlohmann/json.hpp>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace ravo::local_node_fs {

inline constexpr std::string_view kBlockedExecutableText =
    "为了安全，这类文件不能直接打开，可以在文件夹中查看";

struct LocalNodeFileResult {
  bool matched = false;
  bool ok = false;
  bool exists = false;
  std::optional<std::string> blocked_reason;
  std::optional<std::string> error;
};

struct LocalNodeBinaryResult {
  bool matched = false;
  bool ok = false;
  bool exists = false;
  std::optional<std::string> name;
  std::optional<std::string> mime;
  std::optional<std::uint64_t> size;
  std::optional<std::string> bytes_base64;
  std::optional<std::string> error;
};

nlohmann::ordered_json write_local_node_file_result(const LocalNodeFileResult& result);
nlohmann::ordered_json write_local_node_binary_result(const LocalNodeBinaryResult& result);

// A refusal of the path rules as the file result.
LocalNodeFileResult file_result_of(const NodePathRefusal& refusal);

LocalNodeFileResult reveal_local_node_file(const LocalNodeFilePathRequest& req,
                                           const NodeFsServices& services);
LocalNodeFileResult open_local_node_file(const LocalNodeFilePathRequest& req,
                                         const NodeFsServices& services);
LocalNodeBinaryResult read_local_node_binary(const LocalNodeFilePathRequest& req,
                                             const NodeFsServices& services);

// The file work of the three commands once the node is located.
LocalNodeFileResult reveal_node_file(const local_node::LocalNodeInfo& node,
                                     std::string_view rel_path, const NodeFsServices& services);
LocalNodeFileResult open_node_file(const local_node::LocalNodeInfo& node, std::string_view rel_path,
                                   const NodeFsServices& services);
LocalNodeBinaryResult read_node_binary_worker(const local_node::LocalNodeInfo& node,
                                              std::string_view rel_path, std::uint64_t cap,
                                              const NodeFsServices& services);

// min(max_bytes, 25 MiB); the default cap without max_bytes.
std::uint64_t effective_binary_cap(std::optional<std::uint64_t> max_bytes, std::uint64_t cap);

// Whether the open command refuses a canonical relative path by its
// extensions (bundle components, executable and script types).
bool blocked_by_extension(std::string_view canonical_rel_path);

// Whether the first bytes of a file name an executable format the desktop
// would run by its content: ELF, PE ("MZ") or a script ("#!").
bool has_executable_header(std::string_view first_bytes);

}  // namespace ravo::local_node_fs
