/*
 * Queues server-sent event frames per page label and hands them to whichever thread is serving
 * that page's stream. One mutex guards the three maps and each stream's queue, and one condition
 * variable wakes the readers, who recheck their own stream. A name has to be registered through
 * listen before deliver queues anything for it.
 */
#include "tools/e2e_server/e2e_event_streams.h"

#include <chrono>

#include <nlohmann/json.hpp>

namespace ravo::e2e {

std::shared_ptr<EventStreams::Stream> EventStreams::open(const std::string& label) {
  std::lock_guard lock(mutex_);
  auto stream = std::make_shared<Stream>();
  stream->frames.push_back(": ready\n\n");
  if (auto waiting = waiting_.find(label); waiting != waiting_.end()) {
    // Held frames follow the ready comment in delivery order. The stream is published under the
    // same lock, so no newer event can get ahead of them.
    for (std::string& frame : waiting->second) stream->frames.push_back(std::move(frame));
    waiting_.erase(waiting);
  }
  // A reopened page replaces its stream; the old reader wakes, sees closed and stops.
  if (auto old = streams_.find(label); old != streams_.end()) old->second->closed = true;
  streams_[label] = stream;
  wake_.notify_all();
  return stream;
}

void EventStreams::end(const std::string& label, const std::shared_ptr<Stream>& stream) {
  std::lock_guard lock(mutex_);
  stream->closed = true;
  auto it = streams_.find(label);
  // A replaced stream ending late fails this comparison, so it cannot wipe its successor's entry
  // or listened names.
  if (it != streams_.end() && it->second == stream) {
    streams_.erase(it);
    listening_.erase(label);
    waiting_.erase(label);
  }
  wake_.notify_all();
}

std::string EventStreams::next(const std::shared_ptr<Stream>& stream, int ms) {
  std::unique_lock lock(mutex_);
  wake_.wait_for(lock, std::chrono::milliseconds(ms),
                 [&] { return stream->closed || !stream->frames.empty(); });
  // Closing wins over queued frames: whatever is still in the deque is not sent.
  if (stream->closed || stream->frames.empty()) return {};
  std::string frame = std::move(stream->frames.front());
  stream->frames.pop_front();
  return frame;
}

void EventStreams::close_all() {
  std::lock_guard lock(mutex_);
  for (auto& [label, stream] : streams_) stream->closed = true;
  wake_.notify_all();
}

void EventStreams::listen(const std::string& label, const std::string& name) {
  std::lock_guard lock(mutex_);
  // Names form a set, so listening twice is undone by one unlisten.
  listening_[label].insert(name);
}

void EventStreams::unlisten(const std::string& label, const std::string& name) {
  std::lock_guard lock(mutex_);
  if (auto it = listening_.find(label); it != listening_.end()) it->second.erase(name);
}

void EventStreams::deliver(std::string_view label, std::string_view name,
                           std::string_view payload_json) {
  std::lock_guard lock(mutex_);
  auto names = listening_.find(label);
  if (names == listening_.end() || !names->second.contains(name)) return;
  // The payload travels as a JSON string inside the frame, so {"a":1} arrives as "p":"{\"a\":1}"
  // and needs a second parse. Dumping escapes newlines, which keeps the frame on one data line.
  nlohmann::json frame{{"n", std::string(name)}, {"p", std::string(payload_json)}};
  std::string data = "data: " + frame.dump() + "\n\n";
  auto stream = streams_.find(label);
  if (stream == streams_.end()) {
    // A page that never connects must not grow this without bound.
    constexpr size_t kMaxWaiting = 256;
    auto& waiting = waiting_[std::string(label)];
    // Once 256 frames wait, later ones are dropped and the earliest kept.
    if (waiting.size() < kMaxWaiting) waiting.push_back(std::move(data));
    return;
  }
  stream->second->frames.push_back(std::move(data));
  wake_.notify_all();
}

}  // namespace ravo::e2e
