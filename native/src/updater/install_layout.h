// Whether this copy is a per-user installation the updater may replace:
//   <root>/versions/<v>/bin/quillora-desktop   (the running executable)
//   <root>/current -> versions/<v>             (relative symlink)
// with <root> and <root>/versions owned by the effective user and writable
// by nobody else.
#pragma once

#include "common/result.h"

#include <filesystem>
#include <optional>
#include <string>

namespace ravo::updater {

inline constexpr std::string_view kNotPerUser = "this copy is not a per-user installation";
inline constexpr std::string_view kLauncherName = "quillora-desktop";

struct InstallLayout {
  std::filesystem::path root;
  std::string running_version;  // the name of the running version directory
};

// `executable` is the resolved path of the running program (/proc/self/exe,
// read once at start-up). Fails with kNotPerUser.
Result<InstallLayout> probe_install_layout(const std::filesystem::path& executable);

// The name of the directory `current` points at, if it is one in versions/.
std::optional<std::string> installed_version(const std::filesystem::path& root);

}  // namespace ravo::updater
