// Release versions as the update manifest writes them: "0.2.765",
// "v0.2.765" or "desktop-v0.2.765", ordered by SemVer 2.0 precedence.
#pragma once

#include "common/result.h"

#include <compare>
#include <string>
#include <string_view>
#include <vector>

namespace ravo::updater {

struct ReleaseVersion {
  // Without the "desktop-" and "v" prefixes, build metadata kept: the name of
  // the version directory and of the archive's top directory.
  std::string normalised;
  unsigned long long major = 0, minor = 0, patch = 0;
  std::vector<std::string> pre_release;  // identifiers; empty for a release
};

// Strips one leading "desktop-", then one "v", and reads the rest as SemVer
// 2.0. "0.2", "01.2.3" and "0.2.x" are refused:
// "invalid version `{text}`: expected major.minor.patch".
Result<ReleaseVersion> parse_release_version(std::string_view text);

// Precedence: numeric fields as numbers, a pre-release below its release,
// numeric identifiers below alphanumeric ones, build metadata ignored.
std::strong_ordering compare_versions(const ReleaseVersion& a, const ReleaseVersion& b);

}  // namespace ravo::updater
