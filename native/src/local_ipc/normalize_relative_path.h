// Node-relative paths: the check and clean-up shared by the IPC bridge's
// attachment filter and the node-file commands.
//
//   normalize_relative_path("./a//b/")  -> "a/b"
//   normalize_relative_path("a/../b")   -> nullopt
//
// Pure text: the file system is never touched. What an empty clean path
// means is each caller's decision.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace ravo::local_ipc {

// Refuses control bytes (below 0x20 and 0x7F, anywhere), backslashes, an
// absolute or "~" start, a drive prefix ("C:"), and any ".." segment; drops
// empty and "." segments from the White_Space-trimmed text.
std::optional<std::string> normalize_relative_path(std::string_view text);

}  // namespace ravo::local_ipc
