// "--smoke-local-hub": the local Hub starts on a port of its own choosing,
// signs the local workspace in, serves its public interface to that session
// and keeps endpoint, profile, credential and database across a restart.
#include <sys/stat.h>

#include <optional>

#include "common/json/document.h"
#include "common/json/dom.h"
#include "local_hub/local_hub_paths.h"
#include "local_hub/local_hub_supervisor.h"
#include "selftest/self_test_check_client.h"
#include "selftest/self_test_cleanup.h"
#include "selftest/self_test_keychain.h"
#include "selftest/self_test_matchers.h"
#include "selftest/self_test_ports.h"
#include "selftest/self_test_request_bodies.h"
#include "selftest/self_test_suites.h"

namespace ravo::selftest {

namespace {

constexpr std::uint16_t kPreferredPort = 9200;

Result<nlohmann::ordered_json> parse_result_json(const std::string& text) {
  auto document = TRY(json::parse(text));
  return json::to_ordered_json(document.root());
}

const nlohmann::ordered_json* object_member(const nlohmann::ordered_json& value,
                                            std::string_view key) {
  if (!value.is_object()) return nullptr;
  auto it = value.find(key);
  if (it == value.end() || !it->is_object()) return nullptr;
  return &*it;
}

struct FirstStart {
  std::string endpoint;
  std::string token;
  std::string profile_id;
  nlohmann::ordered_json session;
};

// The first start, while port 9200 is held: a loopback endpoint on another port and the
// local workspace's session.
Result<FirstStart> first_start() {
  const std::string text = TRY(local_hub::ensure_local_hub_running(self_test_secrets()));
  const nlohmann::ordered_json result = TRY(parse_result_json(text));
  FirstStart first;
  auto endpoint = string_member(result, "endpoint");
  if (!endpoint) return Error("first start omitted endpoint");
  const nlohmann::ordered_json* session = object_member(result, "session");
  if (session == nullptr) return Error("first start omitted session");
  auto token = string_member(*session, "token");
  if (!token) return Error("first start omitted token");
  auto profile_id = string_member(*session, "profileId");
  if (!profile_id) return Error("first start omitted profile id");
  auto port = result.find("port");
  const bool port_is_reserved = port != result.end() && port->is_number() &&
                                *port == kPreferredPort;
  if (*profile_id != "local-workspace" || endpoint->rfind("http://127.0.0.1:", 0) != 0 ||
      port_is_reserved) {
    return Error("local identity or loopback endpoint contract mismatch");
  }
  first.endpoint = *endpoint;
  first.token = *token;
  first.profile_id = *profile_id;
  first.session = *session;
  return first;
}

Result<void> expect_public_success(const std::string& endpoint, std::string_view path,
                                   std::string_view token) {
  auto reply = TRY(check_get(endpoint + std::string(path), token));
  if (!is_success_status(reply.status)) {
    return Error::format("public API smoke {} returned {}", path, status_with_reason(reply.status));
  }
  return ok();
}

Result<void> local_hub_smoke_checks() {
  std::optional<PortReservation> reserved;
  {
    auto reservation = PortReservation::listen_on(kPreferredPort);
    if (reservation.is_error()) {
      return Error::format("cannot reserve preferred smoke port: {}", reservation.error());
    }
    reserved.emplace(reservation.release_value());
  }
  Result<FirstStart> started = first_start();
  reserved.reset();
  const FirstStart first = TRY(std::move(started));
  const std::string& endpoint = first.endpoint;
  const std::string& user_token = first.token;

  TRY(expect_public_success(endpoint, "/api/auth/me", user_token));
  TRY(expect_public_success(endpoint, "/api/status", user_token));

  auto network_id = string_member(first.session, "networkId");
  if (!network_id) return Error("first start omitted network id");

  auto token_reply = TRY(check_post_json(endpoint + "/api/auth/node-token", user_token,
                                         node_token_request(*network_id)));
  if (!is_success_status(token_reply.status)) {
    return Error::format("public token creation returned {}",
                         status_with_reason(token_reply.status));
  }
  auto token_body = TRY(read_json_body(token_reply));
  auto node_token = string_member(token_body, "token");
  if (!node_token) return Error("public token creation omitted token");

  auto mcp = TRY(check_post_json(
      endpoint + "/mcp", *node_token, report_status_request(*network_id),
      {{"Accept", "application/json, text/event-stream"}, {"MCP-Protocol-Version", "2025-03-26"}}));
  if (!is_success_status(mcp.status) ||
      mcp.body.find("network_token_required") != std::string::npos ||
      mcp.body.find("\"isError\":true") != std::string::npos) {
    return Error::format("public report_status returned {}", status_with_reason(mcp.status));
  }

  auto status = TRY(read_json_body(TRY(check_get(endpoint + "/api/status", user_token))));
  if (!find_smoke_node(array_member(status, "sessions"))) {
    return Error("reported node is missing from public status API");
  }

  auto dispatched =
      TRY(check_post_json(endpoint + "/api/task", user_token, task_dispatch_request(*network_id)));
  if (!is_success_status(dispatched.status)) {
    return Error::format("public task dispatch returned {}", status_with_reason(dispatched.status));
  }

  auto tasks = TRY(read_json_body(TRY(check_get(
      endpoint + "/api/tasks?network_id=" + check_query_value(*network_id), user_token))));
  if (!find_smoke_task(array_member(tasks, "tasks"))) {
    return Error("dispatched task is missing from public tasks API");
  }

  TRY(local_hub::stop_local_hub());
  const std::string restarted_text = TRY(local_hub::ensure_local_hub_running(self_test_secrets()));
  const nlohmann::ordered_json restarted = TRY(parse_result_json(restarted_text));
  const nlohmann::ordered_json* session = object_member(restarted, "session");
  if (session == nullptr) return Error("restart omitted session");
  if (string_member(restarted, "endpoint") != first.endpoint ||
      string_member(*session, "profileId") != first.profile_id ||
      string_member(*session, "token") != first.token) {
    return Error("restart did not preserve endpoint/profile/credential");
  }

  const std::string hub_dir = TRY(local_hub::local_hub_dir());
  struct stat st {};
  const std::string database = hub_dir + "/data/tessiva.db";
  if (::stat(database.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) {
    return Error("restart persistence database is missing");
  }
  return ok();
}

}  // namespace

Result<void> run_local_hub_smoke() {
  TRY(smoke_preflight(0));
  return run_self_test_plan({.prepare = nullptr,
                             .checks = local_hub_smoke_checks,
                             .stop = local_hub::stop_local_hub,
                             .delete_credential = nullptr});
}

}  // namespace ravo::selftest
