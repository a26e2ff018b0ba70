#include "app/hub_http_bindings.h"

#include "app/app_handle.h"
#include "app/arg_reader.h"
#include "app/invocation.h"
#include "hub_events/event_streams.h"
#include "hub_http/fetch_request_reader.h"
#include "hub_http/pooled_fetch.h"
#include "platform/api/main_loop.h"
#include "platform/api/window_manager.h"

namespace ravo {

namespace {

// The stream registry of the process, built by the first stream command. Its
// events go to the windows of that command's application, which lives as
// long as the process.
hub_events::EventStreams& event_streams(AppHandle& app) {
  static hub_events::EventStreams& streams =
      *new hub_events::EventStreams(hub_events::EventStreamSinks{
          [&loop = app.main_loop](UniqueFunction<void()> task) { loop.post(std::move(task)); },
          // Called on the main thread by the stream's own delivery task, right
          // after its stop check: delivered there and then, so that no event of
          // a stream reaches a page after the stop command answered.
          [&windows = app.windows](std::string name, std::string payload) {
            for (const std::string& label : windows.labels()) {
              (void)windows.deliver_event(label, name, payload);
            }
          }});
  return streams;
}

struct StreamArgs {
  std::string stream_id;
  std::string server_url;
  std::string token;
  std::string network_id;
};

Result<StreamArgs> read_stream_args(const ArgReader& args) {
  StreamArgs out;
  out.stream_id = TRY(args.text("streamId"));
  out.server_url = TRY(args.text("serverUrl"));
  out.token = TRY(args.text("token"));
  out.network_id = TRY(args.text("networkId"));
  return out;
}

// The pooled fetch answer: the reply frame's bytes, handed on without a copy.
hub_http::PooledFetchCompletion answer_with(Invocation& invocation) {
  return [responder = std::move(invocation.responder())](Result<std::string> frame) mutable {
    responder.respond(frame.ok() ? Answer::bytes(std::move(frame).release_value())
                                 : Answer::failure(frame.error()));
  };
}

}  // namespace

Answer bind_start_network_event_stream(AppHandle& app, const Payload& payload,
                                       const CommandRow& row) {
  ArgReader args(row, payload);
  const StreamArgs stream = ARG(read_stream_args(args));
  return answer_of(event_streams(app).start_network_event_stream(
      stream.stream_id, stream.server_url, stream.token, stream.network_id));
}

Answer bind_start_user_event_stream(AppHandle& app, const Payload& payload, const CommandRow& row) {
  ArgReader args(row, payload);
  const StreamArgs stream = ARG(read_stream_args(args));
  return answer_of(event_streams(app).start_user_event_stream(stream.stream_id, stream.server_url,
                                                              stream.token, stream.network_id));
}

Answer bind_stop_event_stream(AppHandle& app, const Payload& payload, const CommandRow& row) {
  ArgReader args(row, payload);
  const std::string stream_id = ARG(args.text("streamId"));
  return answer_of(event_streams(app).stop_event_stream(stream_id));
}

void bind_pooled_fetch(AppHandle&, Invocation& invocation, const CommandRow& row) {
  ArgReader args(row, invocation.payload());
  hub_http::FetchRequest request =
      ARG_OR_ANSWER(invocation, args.record("request", hub_http::read_hub_fetch_request));
  hub_http::pooled_fetch_json(std::move(request), answer_with(invocation));
}

void bind_pooled_fetch_bin(AppHandle&, Invocation& invocation, const CommandRow&) {
  if (!invocation.payload().is_bytes()) {
    return invocation.respond(Answer::failure(hub_http::kPooledFetchBinNeedsRawBody));
  }
  std::string frame = invocation.payload().release_bytes();
  hub_http::pooled_fetch_frame(std::move(frame), answer_with(invocation));
}

}  // namespace ravo
