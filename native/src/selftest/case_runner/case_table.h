// The end-to-end self-test cases: which flag runs, on which fixture, in
// which environment, and what the run must end with.
#pragma once

#include <span>
#include <string_view>

namespace ravo::selftest {

enum class Fixture {
  none,
  // Fails at once when 127.0.0.1:9200 is held (the local Hub test needs it).
  preferred_port_free,
  // Data written by an older Hub (the stand-in's seed mode), its config and
  // its admin password in a file.
  previous_data,
  // previous_data plus that older Hub running, its pid in the lock.
  stale_hub,
  // stale_hub, but the lock names an unrelated process of ours.
  foreign_lock_owner,
  // Loopback npm registries and Node.js distribution for the daemon
  // installation, an old `node` first on the login PATH; the installation's
  // leftovers are checked after a passed run.
  daemon_servers,
  // daemon_servers with the private runtime already in place and both
  // Node.js distribution addresses on a closed port.
  daemon_preseeded,
  // daemon_servers with no `node` on the login PATH, only a `ravo` that
  // leaves a marker when asked to stop a daemon.
  daemon_no_node,
};

enum class Gate { open, padded, unset };
enum class Root { absolute, unset, empty, relative };

struct CaseSpec {
  std::string_view name;
  std::string_view flag;
  Fixture fixture = Fixture::none;
  // Seeds the fixture; exported as RAVO_SMOKE_PREVIOUS_HUB_VERSION unless
  // export_version is false.
  std::string_view previous_version = "";
  bool export_version = true;
  Gate gate = Gate::open;
  Root root = Root::absolute;
  // A private session bus with a throwaway keyring around the run.
  bool session = true;
  // Items under the user's own keychain service, stored before the run and
  // required unchanged after it.
  bool guard_user_items = false;
  // Empty: the run must succeed. Else it must exit 1 with a stderr line that
  // starts with the flag's failure prefix and contains this text (or, when
  // `exact`, is exactly prefix + text).
  std::string_view expected_failure = "";
  bool exact = false;
  // The run must leave HOME, the working directory and the data root empty.
  bool touches_nothing = false;
};

std::span<const CaseSpec> self_test_cases();
const CaseSpec* find_case(std::string_view name);

}  // namespace ravo::selftest
