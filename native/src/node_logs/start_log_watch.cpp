/*
 * Checks a watch id, then assembles a running log watch from shared state, a directory watcher, a
 * registry entry and a detached thread. Refusals go through refuse, so the error event is sent
 * before the error is returned. The registry entry and the follower share one stop flag. The
 * cursors are set before the thread starts, so the follower finds them filled in.
 */
#include "node_logs/start_log_watch.h"

#include "node_logs/log_watch_follower.h"
#include "node_logs/node_log_files.h"
#include "node_logs/node_logs_event.h"
#include "storage/path_has_no_symlinks.h"

#include <system_error>
#include <thread>

namespace ravo::node_logs {

namespace {

// A null emitter only skips the event; the error is still returned. The emit result is ignored,
// and text is moved only after the payload has been built from it.
Error refuse(const WatchServices& services, const std::string& watch_id, std::string text) {
  if (services.emitter != nullptr) {
    (void)emit_local_node_logs_event(*services.emitter, node_logs_error_payload(watch_id, text));
  }
  return Error(std::move(text));
}

}  // namespace

Result<void> check_watch_id(const WatchServices& services, const std::string& watch_id) {
  // The limit counts bytes, not characters: 160 bytes pass and 161 are refused.
  if (watch_id.empty() || watch_id.size() > kMaxWatchIdBytes) {
    return refuse(services, watch_id, kInvalidWatchIdText);
  }
  return ok();
}

Result<WatchStarted> start_log_watch(const WatchServices& services, const std::string& watch_id,
                                     const local_node::LocalNodeInfo& node, LogFilter filter) {
  TRY(check_watch_id(services, watch_id));
  // Drops an earlier entry under the same id before the new one is inserted.
  services.registry->remove(watch_id);

  auto state = std::make_shared<LogWatchState>();
  state->root = node.root;
  state->logs_dir = node.logs_dir;
  state->secret_values = node.secret_values;
  state->filter = std::move(filter);
  WatchStarted started{watch_id, list_node_log_files(node.logs_dir, node.root, kWatchLogFiles)};
  for (const std::string& name : started.files) {
    // Lines already in the files are never sent.
    if (const auto resolved = resolve_node_log_path(node.logs_dir, node.root, name)) {
      // A file of 4096 bytes gets offset 4096. A name that does not resolve gets no cursor here.
      state->cursors[name].offset = resolved->size;
    }
  }
  // Taken without following links: a logs link or file swapped in after the
  // node was located is not watched; the node directory is.
  state->logs_dir_watched = storage::is_real_directory(node.logs_dir);
  const std::filesystem::path& watched = state->logs_dir_watched ? node.logs_dir : node.node_dir;

  auto made = services.watchers(watched, node.node_dir, node.logs_dir);
  if (made.is_error()) {
    return refuse(services, watch_id,
                  fmt::format("failed to watch log directory: {}", made.error()));
  }
  MadeDirWatcher channel = made.release_value();
  auto stop = std::make_shared<std::atomic<bool>>(false);
  if (auto inserted = services.registry->insert(watch_id, std::move(channel.watcher), stop);
      inserted.is_error()) {
    return refuse(services, watch_id, inserted.error());
  }

  FollowerStart start{watch_id,
                      state,
                      std::move(channel.receiver),
                      stop,
                      std::make_shared<std::atomic<bool>>(false),
                      services.registry,
                      services.emitter,
                      services.now_ms,
                      services.inside_pass_for_testing};
  // Copied before start is moved into the thread, since on_follower needs it afterwards.
  const auto ended = start.ended;
  try {
    if (services.fail_thread_start_for_testing) {
      throw std::system_error(std::make_error_code(std::errc::resource_unavailable_try_again),
                              "thread");
    }
    std::thread(node_log_follow_thread, std::move(start)).detach();
  } catch (const std::system_error& e) {
    // The entry was inserted before the thread existed; left in place, it would stand for a watch
    // with no follower.
    services.registry->remove(watch_id);
    return refuse(services, watch_id, fmt::format("failed to watch log directory: {}", e.what()));
  }
  if (services.on_follower) services.on_follower(watch_id, ended);
  return started;
}

}  // namespace ravo::node_logs
