/*
 * Fills, writes and reads the record that describes the local Hub at one moment. One builder
 * covers a live child, another the states without one; the serializer turns the record into
 * compact JSON, which the reader parses back through json_spec. The key names stand both in
 * json_spec and in the serializer, so a changed field has to be changed in both.
 */
#include "local_hub/local_hub_result.h"

#include <nlohmann/json.hpp>

#include "common/json/dom.h"
#include "common/text.h"
#include "local_hub/hub_contract.h"
#include "local_hub/local_hub_paths.h"

namespace ravo::local_hub {

namespace {

// Reported when no configuration exists; endpoint and port are both derived from it so that they
// agree.
constexpr std::uint16_t kUnprovisionedPort = 9200;

}  // namespace

const json::RecordSpec<LocalHubResult>& json_spec(json::Tag<LocalHubResult>) {
  using namespace json;
  // Built on the first call and kept until the process ends, so the returned reference stays
  // valid.
  static const RecordSpec<LocalHubResult> spec{
      .expecting = "struct LocalHubResult",
      .fields = {field<&LocalHubResult::state>("state"),
                 field<&LocalHubResult::endpoint>("endpoint"), field<&LocalHubResult::port>("port"),
                 field<&LocalHubResult::hub_version>("hubVersion"),
                 field<&LocalHubResult::pid, std::optional<U32Count>>("pid"),
                 field<&LocalHubResult::session>("session"), field<&LocalHubResult::error>("error"),
                 field<&LocalHubResult::logs_path>("logsPath"),
                 field<&LocalHubResult::requires_migration>("requiresMigration"),
                 field<&LocalHubResult::expected_hub_version>("expectedHubVersion")}};
  return spec;
}

std::string path_text(std::string_view path) { return to_lossy_utf8(path); }

Result<std::string> serialize_local_hub_result(const LocalHubResult& result) {
  nlohmann::ordered_json j;
  j["state"] = result.state;
  j["endpoint"] = result.endpoint;
  j["port"] = result.port;
  j["hubVersion"] = result.hub_version;
  // An absent optional is written as null instead of dropping its key.
  j["pid"] = result.pid ? nlohmann::ordered_json(*result.pid) : nlohmann::ordered_json(nullptr);
  if (result.session) {
    // The session serializer gives finished JSON text. Parsing it nests it as an object instead of
    // a quoted string; with exceptions off, malformed text comes back discarded and becomes an
    // error.
    auto parsed =
        nlohmann::ordered_json::parse(profiles::serialize_profile_session(*result.session), nullptr,
                                      /*allow_exceptions=*/false);
    if (parsed.is_discarded()) return Error("cannot write local Hub result: invalid session");
    j["session"] = std::move(parsed);
  } else {
    j["session"] = nullptr;
  }
  j["error"] = result.error ? nlohmann::ordered_json(*result.error)
                            : nlohmann::ordered_json(nullptr);
  j["logsPath"] = result.logs_path;
  j["requiresMigration"] = result.requires_migration;
  j["expectedHubVersion"] = result.expected_hub_version;
  return json::dump_compact(j);
}

Result<LocalHubResult> read_local_hub_result(std::string_view text) {
  return json::read_text<LocalHubResult>(text);
}

LocalHubResult running_local_hub_result(const LocalHubConfig& config, std::uint32_t pid,
                                        std::optional<profiles::ProfileSessionOutput> session) {
  LocalHubResult r;
  r.state = kStateRunning;
  r.endpoint = config.endpoint;
  r.port = config.port;
  r.hub_version = config.hub_version;
  r.pid = pid;
  r.session = std::move(session);
  // A failed lookup costs the path alone, so a running Hub can still be reported.
  auto logs = local_hub_logs_dir();
  r.logs_path = logs.ok() ? path_text(*logs) : std::string();
  r.requires_migration = false;
  r.expected_hub_version = pinned_hub_version();
  return r;
}

LocalHubResult idle_local_hub_result(const std::optional<LocalHubConfig>& config,
                                     std::optional<std::string> exit_error, std::string logs_path) {
  LocalHubResult r;
  r.logs_path = std::move(logs_path);
  r.expected_hub_version = pinned_hub_version();
  // Without a configuration, exit_error is ignored and requires_migration keeps its default of
  // false.
  if (!config) {
    r.state = kStateNotProvisioned;
    r.endpoint = local_hub_endpoint(kUnprovisionedPort);
    r.port = kUnprovisionedPort;
    r.hub_version = pinned_hub_version();
    return r;
  }
  // The state has to be chosen before exit_error is moved from below.
  r.state = exit_error ? kStateError : kStateStopped;
  r.endpoint = config->endpoint;
  r.port = config->port;
  r.hub_version = config->hub_version;
  r.error = std::move(exit_error);
  // Any difference counts, a newer configured version as much as an older one.
  r.requires_migration = config->hub_version != kPinnedHubVersion;
  return r;
}

}  // namespace ravo::local_hub
