#include "node_logs/log_watch_follower.h"

#include "local_node/redact_secrets.h"
#include "node_logs/log_bytes_decoding.h"
#include "node_logs/node_log_files.h"
#include "node_logs/node_logs_event.h"

#include <pthread.h>
#include <unistd.h>

#include <cstring>
#include <set>

namespace ravo::node_logs {

namespace {

// Parses consumed bytes (whole lines, or one over-long line) and keeps what
// passes the filter.
void keep_lines(const LogWatchState& state, const std::string& name, std::string_view bytes,
                std::uint64_t offset, LogLineCarry& carry, std::vector<NodeLogLine>& out) {
  std::string lossy;
  const std::string_view text = decode_log_bytes(bytes, lossy);
  for_each_node_log_line(name, text, offset, false, carry, [&](const LogLineView& view) {
    NodeLogLine line;
    line.ts = view.ts;
    if (view.level) line.level = std::string(*view.level);
    line.text = local_node::redact_secrets(view.text, state.secret_values);
    line.key = node_log_line_key(name, view.offset);
    if (log_line_matches_filter(state.filter, line)) out.push_back(std::move(line));
  });
}

void follow_file(LogWatchState& state, const std::string& name, char* buffer,
                 std::vector<NodeLogLine>& out) {
  const auto resolved = resolve_node_log_path(state.logs_dir, state.root, name);
  if (!resolved) return;
  LogFileCursor& cursor = state.cursors[name];
  const std::uint64_t size = resolved->size;
  if (size < cursor.offset) {
    cursor = LogFileCursor{};
    if (size == 0) return;
  }
  if (size == cursor.offset) return;

  const int fd = open_resolved_log_file(*resolved);
  if (fd < 0) return;
  const std::size_t want =
      static_cast<std::size_t>(std::min<std::uint64_t>(size - cursor.offset, kFollowReadBytes));
  const ReadOutcome read = pread_fully(fd, buffer, want, cursor.offset);
  ::close(fd);
  std::string_view bytes(buffer, read.bytes);  // after a failed read, what came counts

  if (cursor.skip_to_newline) {
    const void* nl = std::memchr(bytes.data(), '\n', bytes.size());
    if (nl == nullptr) {
      cursor.offset += bytes.size();  // still inside the over-long line
      return;
    }
    const std::size_t skipped =
        static_cast<std::size_t>(static_cast<const char*>(nl) - bytes.data()) + 1;
    cursor.offset += skipped;
    cursor.skip_to_newline = false;
    bytes.remove_prefix(skipped);
  }

  const void* last_nl = ::memrchr(bytes.data(), '\n', bytes.size());
  if (last_nl == nullptr) {
    if (bytes.size() < kFollowReadBytes) return;  // a line still being written
    // A full read without a newline: send it as one line (redaction cuts it)
    // and skip the rest of that line, so the lines after it still arrive.
    keep_lines(state, name, bytes, cursor.offset, cursor.carry, out);
    cursor.offset += bytes.size();
    cursor.skip_to_newline = true;
    return;
  }
  const std::size_t consumed =
      static_cast<std::size_t>(static_cast<const char*>(last_nl) - bytes.data()) + 1;
  // Only whole lines are decoded, so no UTF-8 sequence is split.
  keep_lines(state, name, bytes.substr(0, consumed), cursor.offset, cursor.carry, out);
  cursor.offset += consumed;
}

}  // namespace

FollowPassResult run_follow_pass(LogWatchState& state, char* buffer) {
  FollowPassResult result;
  if (!state.logs_dir_watched && canonical_logs_dir(state.logs_dir, state.root)) {
    state.logs_dir_watched = true;
    result.attach_logs_dir = true;
  }
  result.files = list_node_log_files(state.logs_dir, state.root, kWatchLogFiles);
  const std::set<std::string> listed(result.files.begin(), result.files.end());
  for (auto it = state.cursors.begin(); it != state.cursors.end();) {
    it = listed.count(it->first) != 0 ? std::next(it) : state.cursors.erase(it);
  }
  for (const std::string& name : result.files) follow_file(state, name, buffer, result.lines);
  return result;
}

namespace {

// One wait and one pass; false when the follower should end.
bool follow_once(FollowerStart& start, char* buffer) {
  if (start.events.recv() != WatchMessage::event) return false;
  if (start.stop->load()) return false;
  for (;;) {
    const WatchMessage more = start.events.try_recv();
    if (more == WatchMessage::closed) return false;
    if (more == WatchMessage::empty) break;
    if (start.stop->load()) return false;
  }
  if (start.stop->load()) return false;

  FollowPassResult pass;
  {
    auto [guard, poisoned] = start.state->mutex.lock();
    if (poisoned) return false;
    if (start.inside_pass_for_testing) start.inside_pass_for_testing();
    pass = run_follow_pass(*start.state, buffer);
  }  // the state lock is released before the registry lock is taken
  if (pass.attach_logs_dir && start.registry != nullptr) {
    start.registry->attach_dir(start.watch_id, start.stop, start.state->logs_dir);
  }
  if (!pass.lines.empty() && start.emitter != nullptr) {
    const std::int64_t now = start.now_ms ? start.now_ms() : realtime_now_ms();
    (void)emit_local_node_logs_event(
        *start.emitter, node_logs_lines_payload(start.watch_id, pass.files, pass.lines, now));
  }
  return true;
}

}  // namespace

void node_log_follow_thread(FollowerStart start) {
  ::pthread_setname_np(::pthread_self(), "node-log-follow");
  std::unique_ptr<char[]> buffer(new char[kFollowReadBytes]);
  for (;;) {
    bool go_on = false;
    // An exception would end the process from a thread body. One thrown
    // inside a pass poisons the state lock, and the next pass ends here.
    try {
      go_on = follow_once(start, buffer.get());
    } catch (...) {
      go_on = true;
    }
    if (!go_on) break;
  }
  if (start.ended) start.ended->store(true);
}

}  // namespace ravo::node_logs
