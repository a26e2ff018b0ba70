// Where the program keeps its data, and the self-test variants of that.
//
// Each call reads the environment anew; nothing is cached, so tests can change
// the variables between calls (while no pool thread runs).
#pragma once

#include <string>

#include "common/result.h"

namespace ravo::storage {

// The data root: "$HOME/.ravo/app" (HOME counts when set, even empty; else
// USERPROFILE). In self-test mode (see packaged_smoke_mode) the value of
// RAVO_PACKAGED_SMOKE_ROOT exactly as given. Neither home variable set:
// "home directory unavailable". Creates nothing.
Result<std::string> desktop_app_root();

// Self-test mode: RAVO_PACKAGED_SMOKE is exactly "1" and
// RAVO_PACKAGED_SMOKE_ROOT is set (to anything, even empty).
bool packaged_smoke_mode();

// Every self-test runner calls this after its gate: a self-test may only run
// on a root of its own, never on a relative or empty path that could resolve
// into the user's real data. Fails with "packaged smoke requires
// RAVO_PACKAGED_SMOKE_ROOT to be an absolute path" unless the variable is set,
// non-empty and absolute.
Result<void> smoke_root_check();

// The keychain service the secrets live under; self-test mode uses its own so
// that a test run never reads or replaces the user's credentials.
std::string keychain_service_name();

}  // namespace ravo::storage
