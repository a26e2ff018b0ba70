/*
 * Asks a Hub over HTTP whether it is ready and repeats the question until it is, the attempts run
 * out or a started child is found to have ended. Both public waits share one loop and differ only
 * in what they ask after a failed probe. A wait accepts a payload by its ok flag alone; the
 * contract check judges the rest, so it takes the wait's result as its input.
 */
#include "local_hub/health_probe.h"

#include <optional>
#include <thread>

#include "hub_http/http_request_once.h"
#include "local_hub/hub_exit_report.h"
#include "local_hub/supervisor_settings.h"

namespace ravo::local_hub {

namespace {

constexpr long kProbeTimeoutMs = 1000;

// `gone` is asked after every unsuccessful probe: a text ends the wait with it.
template <typename Gone>
Result<HealthPayload> wait_ready(std::string_view endpoint, Gone gone) {
  const SupervisorTiming& timing = supervisor_settings().timing;
  // This text is reported only when readiness_attempts is zero or less and no probe runs.
  std::string last_failure = "not ready";
  for (int attempt = 0; attempt < timing.readiness_attempts; ++attempt) {
    auto health = probe_local_hub_health(endpoint);
    if (health.ok() && health->ok) return health;
    last_failure = health.ok() ? std::string("health response was not ok") : health.error();
    // Reached only after a failed probe, so a Hub that answers ok is accepted without a look at
    // the child.
    if (std::optional<std::string> why = gone()) {
      last_failure = std::move(*why);
      break;
    }
    std::this_thread::sleep_for(timing.readiness_sleep);
  }
  return Error::format("local Hub did not become ready: {}", last_failure);
}

}  // namespace

Result<HealthPayload> probe_local_hub_health(std::string_view endpoint) {
  hub_http::HttpRequest request;
  request.method = "GET";
  request.url = std::string(endpoint) + "/health";
  request.timeout_ms = kProbeTimeoutMs;
  auto response = TRY(hub_http::http_request_once(request));
  if (response.status < 200 || response.status > 299) {
    return Error::format("health returned HTTP {}", response.status);
  }
  return json::read_text<HealthPayload>(response.body);
}

Result<HealthPayload> wait_local_hub_ready(std::string_view endpoint) {
  return wait_ready(endpoint, [] { return std::optional<std::string>(); });
}

Result<HealthPayload> wait_started_hub_ready(std::string_view endpoint, ChildHandle& child,
                                             const std::string& log_path) {
  return wait_ready(endpoint, [&]() -> std::optional<std::string> {
    // A failed wait says nothing about the child; the probes go on.
    auto ended = poll_child(child);
    if (!ended.ok() || !*ended) return std::nullopt;
    return describe_hub_exit(child.pid, *child.status, log_path);
  });
}

Result<HealthPayload> check_started_hub_contract(Result<HealthPayload> ready) {
  // A failed result holds no payload, so it must leave before *ready is read.
  if (ready.is_error()) return ready;
  TRY(check_local_hub_contract(*ready));
  return ready;
}

}  // namespace ravo::local_hub
