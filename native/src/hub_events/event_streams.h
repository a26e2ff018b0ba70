// Hub event streams: the commands start_/stop_user_event_stream and
// start_/stop_network_event_stream. Each stream is one GET on a connection of
// its own, carried by the stream loop (hub_http); what arrives is forwarded
// as webview events until the Hub ends it, it fails, or it is stopped or
// replaced. Streams are never reconnected here.
//
// Wiring (the command table):
//   EventStreams streams({
//       [&loop](UniqueTask t) { loop.post(std::move(t)); },
//       [&emitter](std::string name, std::string payload) {
//         (void)emitter.emit(std::move(name), std::move(payload),
//                            platform::EventTarget::all());
//       }});
//   streams.start_network_event_stream(id, server_url, token, network_id);
#pragma once

#include "common/poisonable_mutex.h"
#include "common/result.h"
#include "common/unique_function.h"
#include "hub_events/sse_block_parser.h"
#include "hub_http/curl_loop.h"

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>

namespace ravo::hub_events {

struct EventStreamSinks {
  // Runs a task on the main thread (any thread may call it).
  std::function<void(UniqueFunction<void()>)> post_to_main;
  // Emits one event to every webview; called on the main thread only.
  std::function<void(std::string name, std::string payload_json)> emit;
};

class EventStreams {
 public:
  // `loop`: null takes the process's stream loop. `pending_limit` bounds the
  // text of a block that has not ended yet.
  explicit EventStreams(EventStreamSinks sinks, size_t pending_limit = kDefaultSsePendingLimit,
                        std::shared_ptr<hub_http::CurlLoop> loop = nullptr);
  ~EventStreams();

  // Main thread. Answer: ok, or the refusal text ("invalid stream identity",
  // "invalid server URL", "server URL must use http or https", "invalid user
  // event URL" / "invalid network event URL", "stream registry poisoned").
  Result<void> start_user_event_stream(std::string_view stream_id, std::string_view server_url,
                                       std::string_view token, std::string_view network_id);
  Result<void> start_network_event_stream(std::string_view stream_id, std::string_view server_url,
                                          std::string_view token, std::string_view network_id);

  // Main thread. Stops a stream of either kind; an unknown id is no error.
  Result<void> stop_event_stream(std::string_view stream_id);

  // One per stream; shared with its transfer. Public for the transfer only.
  struct StreamHandle;

 private:
  Result<void> start(std::string_view event_name, std::string_view stream_id, std::string url,
                     std::string_view token);

  std::shared_ptr<EventStreamSinks> sinks_;
  size_t pending_limit_;
  std::shared_ptr<hub_http::CurlLoop> loop_;
  PoisonableMutex registry_mutex_;
  std::map<std::string, std::shared_ptr<StreamHandle>> registry_;  // under registry_mutex_
};

}  // namespace ravo::hub_events
