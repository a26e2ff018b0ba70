// Hub release versions ("0.9.0-preview.128") and the database schema each
// version writes.
#pragma once

#include <compare>
#include <cstdint>
#include <optional>
#include <string_view>

namespace tessiva {

inline constexpr std::string_view kStandinVersion = TESSIVA_VERSION;
inline constexpr std::string_view kApiVersion = "v3";

struct ReleaseVersion {
  uint32_t major = 0;
  uint32_t minor = 0;
  uint32_t patch = 0;
  // 4294967295 for a release without a pre-release part, so that it sorts
  // after every preview of the same numbers.
  uint32_t preview = 0;

  auto operator<=>(const ReleaseVersion&) const = default;
};

// Accepts "[v...]MAJOR.MINOR.PATCH[-preview.N][+build]" with blanks around it;
// anything else gives none.
std::optional<ReleaseVersion> parse_release_version(std::string_view text);

// Versions below 0.9.0-preview.128 write schema 1 (no migrations table), the
// rest schema 2.
int schema_for_version(const ReleaseVersion& version);

inline constexpr int kLatestSchema = 2;

}  // namespace tessiva
