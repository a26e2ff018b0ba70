// Asking a local Hub whether it is ready: one probe of GET /health, the
// readiness wait built from it, and the gate a freshly started Hub passes.
// All block the calling thread and take no lock.
#pragma once

#include <string>
#include <string_view>

#include "common/result.h"
#include "local_hub/hub_child.h"
#include "local_hub/hub_contract.h"

namespace ravo::local_hub {

// One request to `endpoint` + "/health" (the endpoint used unchanged) on a
// connection of its own, 1 s overall. A status outside 2xx is "health
// returned HTTP {}"; a body that is not a HealthPayload is the reader's text.
Result<HealthPayload> probe_local_hub_health(std::string_view endpoint);

// Probes until a reply says ok, sleeping after every unsuccessful attempt;
// then "local Hub did not become ready: {}" with the last failure ("health
// response was not ok" for a reply with ok false).
Result<HealthPayload> wait_local_hub_ready(std::string_view endpoint);

// The same wait for a Hub this process started, which ends as soon as the
// child has: "local Hub did not become ready: {}" with describe_hub_exit of
// its log, since nothing will answer any more and the log holds the reason.
Result<HealthPayload> wait_started_hub_ready(std::string_view endpoint, ChildHandle& child,
                                             const std::string& log_path);

// The contract applied to a successful wait; a failed wait passes through.
Result<HealthPayload> check_started_hub_contract(Result<HealthPayload> ready);

}  // namespace ravo::local_hub
