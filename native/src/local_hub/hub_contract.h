// The contract a local Hub must meet before the desktop trusts it: one exact
// Hub version, API version and security mode, read from its health reply.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "common/json/read.h"
#include "common/result.h"

namespace ravo::local_hub {

// Set once for the whole build (the stand-in Hub reports the same).
inline constexpr std::string_view kPinnedHubVersion = RAVO_PINNED_HUB_VERSION;
inline constexpr std::string_view kPinnedApiVersion = "v3";
inline constexpr std::string_view kPinnedSecurityMode = "secured";

// The version as a new text: it is also the expected version of every status
// record, part of snapshot names and the migration test.
std::string pinned_hub_version();

// The body of GET /health. Null and an absent key are the same.
struct HealthPayload {
  bool ok = false;
  std::optional<std::string> version;
  std::optional<std::string> api_version;
  std::optional<std::string> security;
  friend bool operator==(const HealthPayload&, const HealthPayload&) = default;
};

const json::RecordSpec<HealthPayload>& json_spec(json::Tag<HealthPayload>);

// Version first ("local Hub version mismatch: expected {}, got {}", "unknown"
// when absent), then API version and security mode together ("local Hub
// compatibility/security contract mismatch"). `ok` is not looked at.
Result<void> check_local_hub_contract(const HealthPayload& health);

}  // namespace ravo::local_hub
