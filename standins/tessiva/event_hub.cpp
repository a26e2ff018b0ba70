/*
 * Passes byte strings from publishers to the streams waiting for them. The hub's mutex guards only
 * the list of subscribers, and each subscriber has its own mutex, queue and closed flag.
 * Publishing copies the matching subscribers out under the hub's lock and pushes after releasing
 * it, so filling the queues does not hold up others who subscribe or leave. A closed subscriber
 * never opens again, and it stays in the list until it is unsubscribed.
 */
#include "event_hub.h"

#include <algorithm>
#include <chrono>

namespace tessiva {

bool Subscriber::push(std::string bytes) {
  std::lock_guard<std::mutex> guard(mutex_);
  if (closed_) return false;
  // With 256 entries waiting, the next push closes the subscriber and drops its own bytes. Those
  // already queued stay and can still be fetched by wait.
  if (queue_.size() >= kQueueLimit) {
    closed_ = true;
    changed_.notify_all();
    return false;
  }
  queue_.push_back(std::move(bytes));
  changed_.notify_all();
  return true;
}

void Subscriber::close() {
  std::lock_guard<std::mutex> guard(mutex_);
  closed_ = true;
  changed_.notify_all();
}

void Subscriber::wake() {
  std::lock_guard<std::mutex> guard(mutex_);
  changed_.notify_all();
}

std::pair<std::vector<std::string>, bool> Subscriber::wait(int timeout_ms) {
  std::unique_lock<std::mutex> guard(mutex_);
  // The condition is tested before sleeping, so bytes queued earlier are returned at once. A
  // timeout gives an empty list.
  changed_.wait_for(guard, std::chrono::milliseconds(timeout_ms),
                    [this] { return closed_ || !queue_.empty(); });
  std::vector<std::string> out(std::make_move_iterator(queue_.begin()),
                               std::make_move_iterator(queue_.end()));
  // Moving the strings out leaves emptied entries behind, so the queue must be cleared or they
  // would be sent as blanks later.
  queue_.clear();
  return {std::move(out), closed_};
}

std::shared_ptr<Subscriber> EventHub::subscribe(StreamKind kind, const std::string& network_id,
                                                const std::string& user_id,
                                                const std::string& token_id) {
  std::lock_guard<std::mutex> guard(mutex_);
  // The cap counts both kinds of stream over all networks, including closed subscribers that have
  // not been removed yet. Callers must be ready for a null pointer.
  if (subscribers_.size() >= kMaxStreams) return nullptr;
  auto subscriber = std::make_shared<Subscriber>(kind, network_id, user_id, token_id);
  subscribers_.push_back(subscriber);
  return subscriber;
}

void EventHub::unsubscribe(const std::shared_ptr<Subscriber>& subscriber) {
  std::lock_guard<std::mutex> guard(mutex_);
  subscribers_.erase(std::remove(subscribers_.begin(), subscribers_.end(), subscriber),
                     subscribers_.end());
}

// The shared pointers returned keep each subscriber alive even if it is unsubscribed while the
// caller works through the list.
std::vector<std::shared_ptr<Subscriber>> EventHub::matching(
    StreamKind kind, const std::string& network_id, const std::optional<std::string>& user_id) {
  std::lock_guard<std::mutex> guard(mutex_);
  std::vector<std::shared_ptr<Subscriber>> out;
  for (const auto& s : subscribers_) {
    if (s->kind() != kind || s->network_id() != network_id) continue;
    if (user_id && s->user_id() != *user_id) continue;
    out.push_back(s);
  }
  return out;
}

size_t EventHub::publish(StreamKind kind, const std::string& network_id,
                         const std::optional<std::string>& user_id, const std::string& bytes) {
  size_t delivered = 0;
  for (const auto& s : matching(kind, network_id, user_id)) {
    // A subscriber that is closed, or that this push closes because it is full, is not counted.
    if (s->push(bytes)) ++delivered;
  }
  return delivered;
}

size_t EventHub::close_matching(StreamKind kind, const std::string& network_id,
                                const std::optional<std::string>& user_id) {
  auto found = matching(kind, network_id, user_id);
  for (const auto& s : found) s->close();
  return found.size();
}

size_t EventHub::count_network_streams(const std::string& network_id,
                                       const std::vector<std::string>& token_ids) {
  size_t count = 0;
  for (const auto& s : matching(StreamKind::network, network_id, std::nullopt)) {
    // A token id listed twice would count its streams twice, so the ids should be distinct.
    for (const auto& id : token_ids) count += s->token_id() == id ? 1 : 0;
  }
  return count;
}

void EventHub::wake_all() {
  std::lock_guard<std::mutex> guard(mutex_);
  for (const auto& s : subscribers_) s->wake();
}

// The blank line ends the event, so the JSON must hold no raw line break, which would split the
// data line.
std::string EventHub::frame(const std::string& compact_json) {
  return "data: " + compact_json + "\n\n";
}

}  // namespace tessiva
