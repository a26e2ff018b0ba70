// A machine supervisor's own provider entries, as the stand-in simulates the
// daemon behind `daemon_provider_snapshot`: its Codex scan and local
// discovery in the read-back, a rescan ("refresh"), writes of its entries ("put": an API-key
// credential, a replaced credential list, a collection from a bound Codex
// node, the enabled flag) and a device login for an account it keeps. Keys
// are kept as their SHA-256 and length only. What the scan finds and how the
// daemon behaves come from the daemon's stand-in fields:
//   codex_inventory, codex_discovery   answered as given (null: no scan)
//   provider_snapshot_mode "stay_pending"  every read stays pending
//   provider_snapshot_mode "drop"          a collection is acknowledged, never stored
#pragma once

#include "hub_server.h"

#include <map>
#include <string>

namespace tessiva {

struct DaemonKeyDigest {
  std::string sha256;
  size_t length = 0;
};

struct DaemonOwnState {
  std::map<std::string, DaemonKeyDigest> keys;  // provider id + "\n" + credential id
  std::map<std::string, bool> logins;           // login id → completed
};

bool daemon_reads_pending(const Json& fields);

// Adds the scan parts of a read-back. After a "refresh" (`rescanned_at_ms`
// above 0) the inventory carries that scan time instead of the given one.
void add_daemon_scan(Json& snapshot, const Json& fields, int64_t rescanned_at_ms = 0);

// One "put" on the entries (by provider id). An empty result means accepted;
// `stored` says whether anything changed. Otherwise a refusal code.
std::string apply_daemon_put(std::map<std::string, Json>& providers, DaemonOwnState& own,
                             const Json& provider, const Json& fields, bool& stored);

// "apply": points a bound Codex node of the scan at a provider, credential
// and model the daemon holds; the node's scan entry then shows them. The
// new inventory, or a refusal code in `error`.
Json apply_daemon_selection(const std::map<std::string, Json>& providers, const DaemonOwnState& own,
                            const Json& provider, const Json& fields, std::string& error);

// "login": starts one, or with `check` reads it back. The answer's payload,
// or a refusal code in `error`.
Json daemon_login(DaemonOwnState& own, const Json& provider, std::string& error);

}  // namespace tessiva
