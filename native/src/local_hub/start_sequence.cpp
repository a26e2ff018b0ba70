// ensure_local_hub_running: reuse the supervised child, or deal with a lock
// left by an earlier run (adopt, take over or refuse), then spawn, gate,
// configure, sign in and supervise a new child.
#include <errno.h>
#include <unistd.h>

#include <cstdio>
#include <system_error>
#include <thread>

#include "common/os_error.h"
#include "local_hub/admin_password.h"
#include "local_hub/credential_recovery.h"
#include "local_hub/health_probe.h"
#include "local_hub/hub_child_launch.h"
#include "local_hub/local_admin_bootstrap.h"
#include "local_hub/local_data_copies.h"
#include "local_hub/local_hub_config.h"
#include "local_hub/local_hub_paths.h"
#include "local_hub/local_hub_result.h"
#include "local_hub/local_hub_supervisor.h"
#include "local_hub/ownership_lock.h"
#include "local_hub/port_choice.h"
#include "local_hub/stale_hub_takeover.h"
#include "local_hub/supervisor_state.h"
#include "storage/file_helpers.h"

namespace ravo::local_hub {

namespace {

constexpr std::string_view kLockInspectHint =
    "Use diagnostics to inspect ~/.ravo/app/local-hub/supervisor.lock";

Error takeover_refused(std::string_view contract_error) {
  return Error::format(
      "{}; the local Hub ownership lock is invalid, refusing automatic takeover. {}",
      contract_error, kLockInspectHint);
}

Result<void> remove_lock(const std::string& path, std::string_view failure_prefix) {
  if (::unlink(path.c_str()) != 0) {
    return Error::format("{}{}", failure_prefix, os_error_text(errno));
  }
  return ok();
}

// The values the whole sequence decides before the lock file.
struct StartPlan {
  LocalHubPaths paths;
  bool existing_data = false;
  std::optional<LocalHubConfig> config;
  std::uint16_t port = 0;
  std::string endpoint;
};

Result<std::string> adopt_running_hub(platform::SecretStore& secrets, const StartPlan& plan,
                                      const std::string& endpoint, std::uint16_t port) {
  std::optional<profiles::ProfileSessionOutput> session =
      TRY(load_local_workspace_session(secrets));
  if (!session) {
    session = TRY(bootstrap_local_hub_session(secrets, {endpoint, plan.existing_data, false}));
  }
  LocalHubResult result;
  result.state = kStateRunningExternal;
  result.endpoint = endpoint;
  result.port = port;
  result.hub_version = pinned_hub_version();
  result.session = std::move(session);
  result.logs_path = path_text(plan.paths.logs_dir);
  result.expected_hub_version = pinned_hub_version();
  return serialize_local_hub_result(result);
}

// The rules for a lock file found at the start: an adopted Hub's result
// text, nothing (go on with no lock file in place), or a refusal that
// changes nothing.
Result<std::optional<std::string>> apply_stale_lock_rules(platform::SecretStore& secrets,
                                                          const StartPlan& plan) {
  const std::string& lock = plan.paths.lock;
  const std::optional<std::int64_t> owner = read_lock_owner(lock);
  const std::string endpoint = plan.config ? plan.config->endpoint : plan.endpoint;
  const std::uint16_t port = plan.config ? plan.config->port : plan.port;

  auto ready = wait_local_hub_ready(endpoint);
  if (ready.ok()) {
    auto contract = check_local_hub_contract(*ready);
    if (contract.ok())
      return std::optional<std::string>(TRY(adopt_running_hub(secrets, plan, endpoint, port)));
    if (!owner) return takeover_refused(contract.error());
    if (process_alive(*owner)) {
      // The pid alone may name any process of the user by now.
      if (!is_owning_hub_process(*owner, port)) return takeover_refused(contract.error());
      if (auto stopped = stop_stale_hub_process(*owner, port); stopped.is_error()) {
        return Error::format("{}; automatic takeover failed: {}", contract.error(),
                             stopped.error());
      }
      TRY(remove_lock(lock, "cannot clear stale local Hub lock: "));
      return std::optional<std::string>();
    }
    TRY(remove_lock(lock, "cannot clear stale local Hub lock: "));
  }

  if (!storage::path_metadata_readable(lock)) return std::optional<std::string>();
  if (!owner) {
    return Error::format(
        "local Hub ownership lock is invalid; refusing unsafe automatic recovery. {}",
        kLockInspectHint);
  }
  if (process_alive(*owner)) {
    return Error(
        "an existing local Hub process owns the data but is not healthy; refusing to start a "
        "duplicate. Open local Hub logs or restart the owning app");
  }
  TRY(remove_lock(lock, "cannot recover stale local Hub lock: "));
  return std::optional<std::string>();
}

// Undoes a start after the spawn: the child and the lock always, the data
// (and with a snapshot the previous configuration) when asked.
struct Rollback {
  ChildHandle& child;
  const StartPlan& plan;
  const std::optional<std::string>& snapshot;

  Error undo(Error error, bool rewrite_previous_config) {
    kill_hub_child_and_release_lock(child, plan.paths.lock);
    if (!snapshot) return error;
    if (auto restored = restore_local_hub_snapshot(*snapshot, plan.paths.data_dir);
        restored.is_error()) {
      return restored.release_error();
    }
    if (rewrite_previous_config && plan.config) {
      if (auto rewritten = write_local_hub_config(*plan.config); rewritten.is_error()) {
        return rewritten.release_error();
      }
    }
    return error;
  }
};

Result<std::string> reuse_live_child(platform::SecretStore& secrets, const SupervisedHub& hub) {
  const std::optional<LocalHubConfig> config = TRY(read_local_hub_config());
  if (!config) return Error("running local Hub has no config");
  std::optional<profiles::ProfileSessionOutput> session =
      TRY(load_local_workspace_session(secrets));
  if (!session) {
    const LocalHubPaths paths = TRY(local_hub_paths());
    session = TRY(bootstrap_local_hub_session(
        secrets, {config->endpoint, storage::path_metadata_readable(paths.database), false}));
  }
  return serialize_local_hub_result(
      running_local_hub_result(*config, static_cast<std::uint32_t>(hub.child.pid), session));
}

void start_watchdog(const std::string& supervision_id, platform::SecretStore& secrets) {
  // Counted before the thread exists, so that a wait for no live watchdog
  // cannot pass while this one is still being created.
  std::atomic<int>& live = supervisor_state().live_watchdogs;
  ++live;
  try {
    std::thread([supervision_id, secrets = &secrets, &live] {
      local_hub_watchdog_thread(supervision_id, secrets);
      --live;
    }).detach();
  } catch (const std::system_error& e) {
    --live;
    // The child stays supervised; it is only not restarted after a crash.
    std::fprintf(stderr, "[local-hub] watchdog thread failed: %s\n", e.what());
  }
}

}  // namespace

Result<std::string> ensure_local_hub_running(platform::SecretStore& secrets) {
  SupervisorState& state = supervisor_state();
  auto [guard, poisoned] = state.mutex.lock();
  if (poisoned) return Error(std::string(kSupervisorPoisonedText));
  reap_released_children();

  if (state.slot) {
    const bool ended = TRY(poll_child(state.slot->child));
    if (!ended) return reuse_live_child(secrets, *state.slot);
    state.slot.reset();  // its status is collected; the lock rules handle its lock file
  }

  StartPlan plan;
  plan.paths = TRY(local_hub_paths());
  const LocalHubPaths& paths = plan.paths;
  TRY(storage::create_private_dir(paths.data_dir));
  TRY(storage::create_private_dir(paths.logs_dir));
  // Taken before the spawn: the Hub creates tessiva.db as it starts.
  plan.existing_data = storage::path_metadata_readable(paths.database);
  plan.config = TRY(read_local_hub_config());
  plan.port =
      TRY(pick_local_hub_port(plan.config ? std::optional(plan.config->port) : std::nullopt));
  plan.endpoint = local_hub_endpoint(plan.port);
  if (!storage::parent_of(paths.hub_dir)) return Error("local Hub app root is unavailable");

  if (storage::path_metadata_readable(paths.lock)) {
    std::optional<std::string> adopted = TRY(apply_stale_lock_rules(secrets, plan));
    if (adopted) return *adopted;
  }

  OwnershipLock lock = TRY(OwnershipLock::acquire(paths.lock));
  auto release_and_fail = [&](Error error) -> Error {
    ::unlink(paths.lock.c_str());
    return error;
  };

  auto has_password = has_bootstrap_password(secrets);
  if (has_password.is_error()) return release_and_fail(has_password.release_error());
  bool recovered = false;
  if (plan.existing_data && !*has_password) {
    if (auto r = recover_local_hub_credential(secrets, paths.database); r.is_error()) {
      return release_and_fail(Error::format("local Hub credential recovery failed: {}", r.error()));
    }
    recovered = true;
  }

  auto exe = bundled_hub_executable_path();
  if (exe.is_error()) return release_and_fail(exe.release_error());
  if (!storage::path_metadata_readable(*exe)) {
    return release_and_fail(Error::format("bundled local Hub is missing: {}", *exe));
  }

  std::optional<std::string> snapshot;
  if (auto previous = migration_source_config(plan.config, plan.existing_data)) {
    auto made =
        snapshot_local_hub_before_migration(paths.data_dir, paths.backups, previous->hub_version);
    if (made.is_error()) return release_and_fail(made.release_error());
    snapshot = *made;
  }

  auto log = open_local_hub_log(paths.log);
  if (log.is_error()) return release_and_fail(log.release_error());
  auto log_copy = duplicate_log_fd(log->get());
  if (log_copy.is_error()) return release_and_fail(log_copy.release_error());

  auto spawned = spawn_hub_child(HubLaunch{*exe, paths.data_dir, paths.database, paths.uploads,
                                           plan.port, log->get(), log_copy->get()});
  log->reset();
  log_copy->reset();
  if (spawned.is_error()) {
    return release_and_fail(Error::format("cannot start bundled local Hub: {}", spawned.error()));
  }
  ChildHandle child = *spawned;
  Rollback rollback{child, plan, snapshot};

  if (auto handed = lock.hand_to(child.pid); handed.is_error()) {
    return rollback.undo(handed.release_error(), /*rewrite_previous_config=*/false);
  }

  auto ready = check_started_hub_contract(wait_started_hub_ready(plan.endpoint, child, paths.log));
  if (ready.is_error()) {
    return rollback.undo(Error::format("local Hub bootstrap failed: {}", ready.error()), true);
  }
  const LocalHubConfig config =
      make_local_hub_config(plan.port, ready->version.value_or(pinned_hub_version()));
  if (auto written = write_local_hub_config(config); written.is_error()) {
    return rollback.undo(written.release_error(), false);
  }
  auto session =
      bootstrap_local_hub_session(secrets, {plan.endpoint, plan.existing_data, recovered});
  if (session.is_error()) return rollback.undo(session.release_error(), true);
  auto supervision_id = format_supervision_id();
  if (supervision_id.is_error()) return rollback.undo(supervision_id.release_error(), true);

  LocalHubResult result =
      running_local_hub_result(config, static_cast<std::uint32_t>(child.pid), *session);
  release_supervised_hub(state.slot);
  state.slot = SupervisedHub{paths.lock, *supervision_id, child};
  guard.unlock();

  start_watchdog(*supervision_id, secrets);
  return serialize_local_hub_result(result);
}

}  // namespace ravo::local_hub
