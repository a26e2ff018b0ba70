// Subscribers of the two event streams and the queues that feed them. Every
// open stream holds a server worker for its whole life, so their number is
// capped and each queue is bounded: a subscriber that falls behind is closed
// rather than allowed to grow without limit.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace tessiva {

enum class StreamKind { network, user };

class Subscriber {
 public:
  Subscriber(StreamKind kind, std::string network_id, std::string user_id, std::string token_id)
      : kind_(kind), network_id_(std::move(network_id)), user_id_(std::move(user_id)),
        token_id_(std::move(token_id)) {}

  StreamKind kind() const { return kind_; }
  const std::string& network_id() const { return network_id_; }
  const std::string& user_id() const { return user_id_; }
  const std::string& token_id() const { return token_id_; }

  // False (and the subscriber closed) when its queue is full.
  bool push(std::string bytes);
  void close();
  // Waits up to `timeout_ms` for bytes. Returns what is queued (maybe
  // nothing) and whether the subscriber was closed.
  std::pair<std::vector<std::string>, bool> wait(int timeout_ms);
  void wake();

  static constexpr size_t kQueueLimit = 256;

 private:
  StreamKind kind_;
  std::string network_id_;
  std::string user_id_;
  std::string token_id_;
  std::mutex mutex_;
  std::condition_variable changed_;
  std::deque<std::string> queue_;
  bool closed_ = false;
};

class EventHub {
 public:
  static constexpr size_t kMaxStreams = 32;

  // None when kMaxStreams streams are open already.
  std::shared_ptr<Subscriber> subscribe(StreamKind kind, const std::string& network_id,
                                        const std::string& user_id, const std::string& token_id);
  void unsubscribe(const std::shared_ptr<Subscriber>& subscriber);

  // Queues `bytes` for every matching subscriber (user streams: only those
  // of `user_id` when given). Returns how many got it.
  size_t publish(StreamKind kind, const std::string& network_id,
                 const std::optional<std::string>& user_id, const std::string& bytes);
  size_t close_matching(StreamKind kind, const std::string& network_id,
                        const std::optional<std::string>& user_id);
  // Open network streams of `network_id` held by one of `token_ids`.
  size_t count_network_streams(const std::string& network_id,
                               const std::vector<std::string>& token_ids);
  // Wakes every stream so that it sees the stop flag.
  void wake_all();

  // One SSE block: "data: <json>\n\n".
  static std::string frame(const std::string& compact_json);

 private:
  std::vector<std::shared_ptr<Subscriber>> matching(StreamKind kind, const std::string& network_id,
                                                    const std::optional<std::string>& user_id);
  std::mutex mutex_;
  std::vector<std::shared_ptr<Subscriber>> subscribers_;
};

}  // namespace tessiva
