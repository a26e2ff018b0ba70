// The extra Hubs of the multi-Hub self-test: the same `tessiva`, started
// through the supervisor's launch function in a directory of its own on a
// port of its own, as a child of the self-test process.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "common/result.h"
#include "local_hub/hub_child.h"

namespace ravo::selftest {

// "cannot start isolated smoke Hub: {}" with the OS text of a failed start.
Error isolated_hub_start_error(std::string_view os_text);

// A private directory with the Hub's log ("tessiva.log", rotated like the
// supervisor's), database and uploads; ready once its health passes the
// pinned contract. A child failing that is killed and reaped first.
Result<local_hub::ChildHandle> start_isolated_smoke_hub(const std::string& directory,
                                                        std::uint16_t port);

// "http://127.0.0.1:{port}".
std::string isolated_hub_base_url(std::uint16_t port);

}  // namespace ravo::selftest
