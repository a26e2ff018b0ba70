// Choosing the local Hub's loopback port.
#pragma once

#include <cstdint>
#include <optional>

#include "common/result.h"

namespace ravo::local_hub {

// A listening socket on 127.0.0.1:port (SO_REUSEADDR, as listeners get) can
// be made; it is closed at once. Listening, not only binding, is what finds
// a holder on 0.0.0.0 or a dual-stack [::].
bool loopback_port_can_be_bound(std::uint16_t port);

// The configured port when it lies in the range and can be bound, else the
// first bindable port of the range; "no free loopback port in {}..={}".
Result<std::uint16_t> pick_local_hub_port(std::optional<std::uint16_t> configured_port);

}  // namespace ravo::local_hub
