// Unpacking a verified release archive (.tar.gz) into a staging directory,
// taking only regular files and directories under the release's top
// directory "quillora-desktop-<version>/".
#pragma once

#include "common/result.h"

#include <cstdint>
#include <filesystem>
#include <string_view>

namespace ravo::updater {

struct ExtractionLimits {
  std::uint64_t max_unpacked_bytes = 4ull << 30;
  std::uint64_t max_entries = 100000;
};

// Reads the archive from `fd` (rewound first) and writes the top directory's
// contents to `<staging>/tree`; `staging` must be a real path (no symlink on
// the way). Refusals: "update archive rejected: entry `{name}` {reason}".
// The tree must hold an executable bin/quillora-desktop.
Result<void> extract_release(int fd, const std::filesystem::path& staging,
                             std::string_view normalised_version, const ExtractionLimits& limits);

}  // namespace ravo::updater
