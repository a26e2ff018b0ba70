// The two event streams (a network's and a user's) and, when tests enable
// it, a route that publishes into them.
#include "common/base64.h"
#include "route_helpers.h"
#include "routes.h"

#include <chrono>
#include <thread>

namespace tessiva {

namespace {

using Clock = std::chrono::steady_clock;

// Counted from the last write, not on a fixed beat, so a stream that carries events often enough
// sends no keepalives.
constexpr auto kKeepaliveEvery = std::chrono::seconds(15);
constexpr auto kTokenCheckEvery = std::chrono::seconds(5);

std::string_view stream_name(StreamKind kind) {
  return kind == StreamKind::network ? "network" : "user";
}

// Subscribes first, so a refusal is still an ordinary 503 reply. After that the work happens in
// the two lambdas, which httplib runs once the handler has returned: they hold the subscriber by
// value, and ctx by reference, so ctx must outlive every open stream.
void open_stream(HubContext& ctx, httplib::Response& res, const Principal& who, StreamKind kind,
                 const std::string& network_id, Json extra = Json::object()) {
  auto subscriber = ctx.events.subscribe(kind, network_id, who.user_id, who.token_id);
  if (!subscriber) return reply_error(res, 503, "too many event streams");
  Json hello{{"type", "connected"}, {"stream", stream_name(kind)}, {"network_id", network_id}};
  // Keys in extra replace those of the same name in hello, so a caller must not pass type, stream
  // or network_id unless it means to change them.
  hello.update(extra);
  // Queued first, so a test that waits for it knows later events reach it.
  subscriber->push(EventHub::frame(compact_json(hello)));
  res.set_header("Cache-Control", "no-store");
  // The first lambda writes the stream, the second releases it. Every way out of the loop leads to
  // that one release, so unsubscribe needs no call of its own at each return.
  res.set_chunked_content_provider(
      "text/event-stream",
      [&ctx, subscriber](size_t, httplib::DataSink& sink) {
        auto last_write = Clock::now();
        auto last_token_check = Clock::now();
        // The loop keeps its server thread for as long as the stream lives. Returning true after
        // sink.done() ends the chunked body properly; returning false gives up on a connection
        // that can no longer be written.
        while (true) {
          if (ctx.stopping.load()) {
            sink.done();
            return true;
          }
          if (!sink.is_writable()) return false;
          auto [frames, closed] = subscriber->wait(1000);
          // Written before closed is looked at, so frames handed over together with a close still
          // reach the client.
          for (const auto& bytes : frames) {
            if (!sink.write(bytes.data(), bytes.size())) return false;
            last_write = Clock::now();
          }
          if (closed) {
            sink.done();
            return true;
          }
          auto now = Clock::now();
          // A line that starts with a colon is a comment in the event stream format, and clients
          // skip it. With the last write at 0 s, a pass at 14.9 s sends nothing and the first pass
          // at 15 s or later sends one.
          if (now - last_write >= kKeepaliveEvery) {
            static constexpr std::string_view kKeepalive = ": keepalive\n\n";
            if (!sink.write(kKeepalive.data(), kKeepalive.size())) return false;
            last_write = now;
          }
          if (now - last_token_check >= kTokenCheckEvery) {
            // Moved on before the lookup, so a lookup that fails is tried again after the next
            // interval and not on every pass.
            last_token_check = now;
            auto exists = ctx.store.load()->token_exists(subscriber->token_id());
            // Only a clear "no such token" ends the stream. A lookup error leaves it open, so a
            // passing database fault does not cut off the clients.
            if (exists && !*exists) {
              sink.done();
              return true;
            }
          }
        }
      },
      [&ctx, subscriber](bool) { ctx.events.unsubscribe(subscriber); });
}

// The helpers that take res have already filled in the reply when they come back empty, so the
// handler just returns; a second reply here would overwrite theirs.
void handle_user_stream(HubContext& ctx, const httplib::Request& req, httplib::Response& res) {
  auto who = authenticate_user(ctx, req, res);
  if (!who) return;
  auto network_id = raw_query_value(req, "network_id");
  if (!network_id || network_id->empty()) return reply_error(res, 400, "network_id is required");
  auto networks = visible_networks(ctx, *who, res);
  if (!networks) return;
  if (!contains(*networks, *network_id)) return reply_error(res, 403, "forbidden");
  // A user's stream says who it is for and what the decision plugin is.
  Json extra = decision_stream_fields(ctx, *who, *network_id);
  extra["user"] = true;
  open_stream(ctx, res, *who, StreamKind::user, *network_id, std::move(extra));
}

// Takes tokens of either sort, unlike the user stream. The id is everything after the prefix,
// slashes included, percent-decoded.
void handle_network_stream(HubContext& ctx, const httplib::Request& req, httplib::Response& res) {
  auto who = authenticate(ctx, req, res);
  if (!who) return;
  std::string network_id = raw_path_after(req, "/events/network/");
  auto networks = visible_networks(ctx, *who, res);
  if (!networks) return;
  // The empty check is needed on its own: for a non-user token without a network, visible_networks
  // gives a list holding "", which an empty id would match.
  if (network_id.empty() || !contains(*networks, network_id)) {
    return reply_error(res, 403, "forbidden");
  }
  open_stream(ctx, res, *who, StreamKind::network, network_id);
}

// The whole request is checked and each chunk decoded before the first publish, so a bad piece in
// the middle of a list delivers nothing at all.
void handle_publish(HubContext& ctx, const httplib::Request& req, httplib::Response& res) {
  auto who = authenticate_user(ctx, req, res);
  if (!who) return;
  auto body = read_json_body(req, res);
  if (!body) return;
  auto stream = string_field(*body, "stream");
  if (!stream) return reply_error(res, 400, stream.error());
  if (*stream != "network" && *stream != "user") return reply_error(res, 400, "invalid stream");
  auto network_id = string_field(*body, "network_id");
  if (!network_id) return reply_error(res, 400, network_id.error());
  auto close = optional_bool_field(*body, "close");
  if (!close) return reply_error(res, 400, close.error());
  auto gap = optional_integer_field(*body, "gap_ms");
  if (!gap) return reply_error(res, 400, gap.error());
  // The bound matters because the pauses are slept on the server thread that handles this request.
  // A missing gap_ms passes and counts as 0.
  if (*gap && (**gap < 0 || **gap > 1000)) return reply_error(res, 400, "invalid gap_ms");

  auto networks = visible_networks(ctx, *who, res);
  if (!networks) return;
  if (!contains(*networks, *network_id)) return reply_error(res, 403, "forbidden");
  StreamKind kind = *stream == "network" ? StreamKind::network : StreamKind::user;
  // A user stream is private to its owner.
  std::optional<std::string> only_user;
  if (kind == StreamKind::user) only_user = who->user_id;

  // A close wins over event and raw_b64, which are then not even looked at. The delivered count is
  // whatever close_matching returned.
  if (close->value_or(false)) {
    size_t closed = ctx.events.close_matching(kind, *network_id, only_user);
    return reply_ok(res, Json{{"delivered", closed}});
  }

  std::vector<std::string> chunks;
  // If both are given, event wins and raw_b64 is ignored. An event is framed here, while raw bytes
  // go out exactly as decoded, so a test can split a frame over several chunks.
  if (auto event = body->find("event"); event != body->end()) {
    chunks.push_back(EventHub::frame(compact_json(Json(*event))));
  } else if (auto raw = body->find("raw_b64"); raw != body->end()) {
    std::vector<nlohmann::json> pieces;
    // A lone string is treated as a list of one. An empty list is accepted too: it publishes
    // nothing and answers with delivered 0.
    if (raw->is_string()) {
      pieces.push_back(*raw);
    } else if (raw->is_array()) {
      pieces.assign(raw->begin(), raw->end());
    } else {
      return reply_error(res, 400, "invalid raw_b64");
    }
    for (const auto& piece : pieces) {
      if (!piece.is_string()) return reply_error(res, 400, "invalid raw_b64");
      auto bytes = ravo::base64_decode(piece.get_ref<const std::string&>());
      if (!bytes) return reply_error(res, 400, "invalid raw_b64: " + bytes.error());
      // The limit is on the decoded bytes of each chunk: 65536 pass, 65537 do not.
      if (bytes->size() > 64 * 1024) return reply_error(res, 400, "raw_b64 chunk too large");
      chunks.push_back(bytes.release_value());
    }
  } else {
    return reply_error(res, 400, "one of event, raw_b64 or close is required");
  }

  size_t delivered = 0;
  for (size_t i = 0; i < chunks.size(); ++i) {
    // The pause falls between chunks, not before the first: three chunks with gap_ms 200 take
    // about 400 ms before the reply is sent.
    if (i > 0 && gap->value_or(0) > 0) {
      std::this_thread::sleep_for(std::chrono::milliseconds(**gap));
    }
    size_t got = ctx.events.publish(kind, *network_id, only_user, chunks[i]);
    // Reports the count from the first chunk only, so several chunks do not add up to more
    // deliveries than there were streams.
    if (i == 0) delivered = got;
  }
  reply_ok(res, Json{{"delivered", delivered}});
}

}  // namespace

void add_event_routes(httplib::Server& http, HubContext& ctx) {
  http.Get("/events/users/me", [&ctx](const httplib::Request& req, httplib::Response& res) {
    handle_user_stream(ctx, req, res);
  });
  http.Get(R"(/events/network/.+)", [&ctx](const httplib::Request& req, httplib::Response& res) {
    handle_network_stream(ctx, req, res);
  });
  // Read once, when the routes are added; changing the setting later neither adds nor removes the
  // route.
  if (ctx.settings.knobs.test_api) {
    http.Post("/api/standin/events", [&ctx](const httplib::Request& req, httplib::Response& res) {
      handle_publish(ctx, req, res);
    });
  }
}

}  // namespace tessiva
