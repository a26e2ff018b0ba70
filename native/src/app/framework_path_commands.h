// The framework's path module: the user's and the application's
// directories, and lexical POSIX path functions (nothing touches the disk).
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "common/result.h"

namespace ravo {

// "Download", "Home", "Cache", "Config", "Data", "LocalData", "Runtime",
// "Audio", "Desktop", "Document", "Picture", "Public", "Template", "Video",
// "AppConfig", "AppData", "AppLocalData", "AppCache", "AppLog", "Temp",
// "Resource"; else "unknown directory {name}". Creates nothing.
Result<std::string> resolve_directory(std::string_view name);

// Lexical: "." and ".." resolved without the file system, "/" collapsed.
std::string normalize_path(std::string_view path);
std::string join_paths(const std::vector<std::string>& parts);
std::string path_basename(std::string_view path);
std::string path_dirname(std::string_view path);
std::string path_extname(std::string_view path);

// One path command ("basename", "join", ...) with its argument object.
Result<nlohmann::ordered_json> path_command(std::string_view command,
                                            const nlohmann::ordered_json& args);

}  // namespace ravo
