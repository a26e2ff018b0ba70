/*
 * Compares a Hub's health reply with the pinned version, API version and security mode by exact
 * text, so neither an older nor a newer Hub passes.
 */
#include "local_hub/hub_contract.h"

namespace ravo::local_hub {

std::string pinned_hub_version() { return std::string(kPinnedHubVersion); }

const json::RecordSpec<HealthPayload>& json_spec(json::Tag<HealthPayload>) {
  using namespace json;
  static const RecordSpec<HealthPayload> spec{
      .expecting = "struct HealthPayload",
      .fields = {field<&HealthPayload::ok>("ok"), field<&HealthPayload::version>("version"),
                 field<&HealthPayload::api_version>("api_version"),
                 field<&HealthPayload::security>("security")}};
  return spec;
}

Result<void> check_local_hub_contract(const HealthPayload& health) {
  // "unknown" serves only the message; the test below looks at the optional itself, so an absent
  // version is refused.
  const std::string_view got = health.version ? std::string_view(*health.version) : "unknown";
  if (!health.version || *health.version != kPinnedHubVersion) {
    return Error::format("local Hub version mismatch: expected {}, got {}", kPinnedHubVersion, got);
  }
  // An empty optional is unequal to any text, so a reply lacking either key is refused too.
  if (health.api_version != kPinnedApiVersion || health.security != kPinnedSecurityMode) {
    return Error("local Hub compatibility/security contract mismatch");
  }
  return ok();
}

}  // namespace ravo::local_hub
