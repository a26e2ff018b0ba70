// The versions the daemon installer compares: the Hub's, the private tool's
// and package's, and Node.js's.
#pragma once

#include <compare>
#include <cstdint>
#include <optional>
#include <string_view>

#include "local_daemon/install_records.h"

namespace ravo::local_daemon {

inline constexpr std::string_view kMinHubVersion = "0.9.0-preview.128";
inline constexpr std::string_view kCliPackageSpec = "@tovrek/quillora@2.3.0-preview.242";
inline constexpr std::string_view kAgentNodePackageSpec = "@tovrek/agent-node@2.5.0-preview.210";

// major.minor.patch and the number after "preview."; a release without a
// pre-release part carries the largest preview so that it sorts after all
// previews of the same release.
struct ReleaseVersion {
  std::uint32_t major = 0;
  std::uint32_t minor = 0;
  std::uint32_t patch = 0;
  std::uint32_t preview = 0;
  friend auto operator<=>(const ReleaseVersion&, const ReleaseVersion&) = default;
};

inline constexpr std::uint32_t kNoPreview = 0xFFFFFFFFu;

// "v1.2.3", "1.2.3-preview.5+build" and the like; none for anything else.
std::optional<ReleaseVersion> parse_release_version(std::string_view text);

// The text after the last "@" of a package spec (the whole spec without one).
std::string_view package_spec_version(std::string_view spec);

// The tool's version is at least the one the package pin names.
bool version_satisfies_pin(const std::optional<DaemonToolInfo>& tool, std::string_view spec);

// Node.js 22.13 or later (any major above 22).
bool node_version_supported(const std::optional<std::string>& version);

}  // namespace ravo::local_daemon
