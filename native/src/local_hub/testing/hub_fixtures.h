// Test-only: local Hub data and processes laid down by the harness, not by
// the supervisor.
#pragma once

#include <sys/types.h>

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "common/result.h"
#include "local_hub/local_hub_result.h"
#include "local_hub/testing/hub_test_env.h"
#include "testing/tessiva_process.h"

namespace ravo::local_hub::testing {

inline constexpr std::string_view kPreviousHubVersion = "0.9.0-preview.127";

// Starts the supervised Hub with the env's keychain and expects it to come
// up: the record it answers, an empty one when it did not.
LocalHubResult start_local_hub_ok(HubTestEnv& env);
// The supervisor's status record, expected to be readable; an empty one when
// it is not.
LocalHubResult local_hub_status_ok();

// The 47-byte file SQLite refuses as "file is not a database".
std::string corrupt_database_bytes();

// `tessiva seed` writes local-hub/data/tessiva.db as Hub `version` would,
// with "local-admin" under a fresh password that is also put in the
// keychain; extra seed arguments follow (--node ALIAS, --task A=C).
Result<std::string> seed_local_hub_data(HubTestEnv& env, std::string_view version,
                                        const std::vector<std::string>& extra = {});

// A Hub started by the harness on the root's database (not supervised).
Result<std::unique_ptr<tessiva::testing::TessivaProcess>> start_harness_hub(
    HubTestEnv& env, std::uint16_t port, std::string_view version,
    std::vector<std::pair<std::string, std::string>> knobs = {});

// A `sleep 300` child: a live process that is no Hub.
pid_t spawn_sleeper();
// The pid of a child that has ended and been reaped.
pid_t reaped_child_pid();

// Writes the lock file with exactly `bytes`.
void write_lock_bytes(const HubTestEnv& env, std::string_view bytes);

// The pid of the last Hub that wrote to the root's tessiva.log (each line
// names "tessiva[pid]"); 0 when there is none.
std::int64_t last_spawned_hub_pid(const HubTestEnv& env);

// POST /api/auth/login as "local-admin": the token, or the status text.
Result<std::string> login_token(const std::string& endpoint, const std::string& password);
// GET /api/auth/me with the token: the status code.
int auth_me_status(const std::string& endpoint, const std::string& token);

}  // namespace ravo::local_hub::testing
