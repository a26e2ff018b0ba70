// What a Hub publishes for its Studio wall: the production feed of an
// external adapter (snapshot, screens, display time, events) per network and
// department, and the read-only dispatch check between two nodes. Both are
// seeded by a test route; an unseeded permission check answers 404 as a Hub
// without it does. A feed seeded with `stream` answers its events as a
// server-sent stream: pings, the seeded events, optionally far more text
// than a client keeps (`oversize`), and, when held open (`hold`), whatever
// is pushed to it later until the test drops its streams.
#include "request_body.h"
#include "route_helpers.h"
#include "routes.h"

#include <chrono>
#include <map>
#include <mutex>
#include <thread>

namespace tessiva {

namespace {

struct EventStream {
  bool on = false;
  bool oversize = false;
  bool hold = false;
  // Answered instead of a stream while not 0, as a Hub whose feed is down.
  int status = 0;
  // Events pushed after the seed; an open stream sends those it has not yet.
  std::vector<Json> pushed;
  // Raised to end every open stream.
  int generation = 0;
};

struct StudioFeed {
  Json snapshot = Json::object();
  Json pages = Json::array();
  Json now = Json::object();
  Json events = Json::array();
  EventStream stream;
};

// More text than the client reads of one answer.
constexpr std::size_t kOversizeChars = 600000;

// A screen page as the Hub serves it: its HTML, the commit it names in
// X-Page-Commit (none when empty) and, for the redirect case, a target.
struct ScreenPage {
  std::string html;
  std::string commit_header;
  std::string redirect_to;
};

struct StudioSeed {
  // screen id -> page
  std::map<std::string, ScreenPage> screens;
  // department id ("" for the whole network) -> feed
  std::map<std::string, StudioFeed> feeds;
  // "from\nto" -> {ok, reason, status}
  std::optional<std::map<std::string, Json>> permissions;
};

std::mutex studio_mutex;
std::map<std::string, StudioSeed> studio_by_network;

// The feed for the request's network and department. None after answering.
const StudioFeed* feed_for(HubContext& ctx, const httplib::Request& req, httplib::Response& res,
                           std::string* network_out = nullptr) {
  auto who = authenticate_user(ctx, req, res);
  if (!who) return nullptr;
  auto network = required_query_network(ctx, *who, req, res);
  if (!network) return nullptr;
  auto department = raw_query_value(req, "department_id").value_or("");
  if (network_out != nullptr) *network_out = *network;
  auto seed = studio_by_network.find(*network);
  if (seed == studio_by_network.end()) {
    reply_error(res, 404, "studio_feed_not_found");
    return nullptr;
  }
  auto feed = seed->second.feeds.find(department);
  if (feed == seed->second.feeds.end()) {
    reply_error(res, 404, "studio_feed_not_found");
    return nullptr;
  }
  return &feed->second;
}

void add_feed_read(httplib::Server& http, HubContext& ctx, const std::string& name,
                   Json StudioFeed::*field) {
  http.Get("/api/studio/mes/" + name,
           [&ctx, field](const httplib::Request& req, httplib::Response& res) {
             std::lock_guard lock(studio_mutex);
             const StudioFeed* feed = feed_for(ctx, req, res);
             if (feed) reply_json(res, 200, (*feed).*field);
           });
}

std::string sse_data(const Json& event) { return "data: " + compact_json(event) + "\n\n"; }

// What the stream sends before it waits: pings of both kinds, the seeded
// events and, for `oversize`, padding past the client's cap and one event
// after it that a client must never see.
std::string stream_opening(const StudioFeed& feed) {
  std::string out = ": ping\n\nevent: ping\ndata: {\"type\":\"ping\"}\n\n";
  const Json& events = feed.events.is_object() ? feed.events.value("events", Json::array())
                                               : feed.events;
  for (const auto& event : events) out += sse_data(event);
  if (feed.stream.oversize) {
    std::string filler(1000, 'x');
    for (int i = 0; out.size() < kOversizeChars; ++i)
      out += sse_data(Json{{"id", "pad-" + std::to_string(i)}, {"type", "log"}, {"text", filler}});
    out += sse_data(Json{{"id", "after-cap"}, {"type", "handoff"}, {"text", "after the cap"}});
  }
  return out;
}

void handle_events(HubContext& ctx, const httplib::Request& req, httplib::Response& res) {
  std::lock_guard lock(studio_mutex);
  std::string network;
  const StudioFeed* feed = feed_for(ctx, req, res, &network);
  if (!feed) return;
  if (feed->stream.status != 0) return reply_error(res, feed->stream.status, "feed_unavailable");
  if (!feed->stream.on) return reply_json(res, 200, feed->events);
  // Looked up again on every turn: a later seed may replace the feed.
  std::string department = raw_query_value(req, "department_id").value_or("");
  auto opening = std::make_shared<std::string>(stream_opening(*feed));
  auto sent = std::make_shared<std::size_t>(feed->stream.pushed.size());
  int generation = feed->stream.generation;
  bool hold = feed->stream.hold;
  res.set_header("Cache-Control", "no-store");
  res.set_chunked_content_provider(
      "text/event-stream", [&ctx, opening, sent, generation, hold, network,
                            department](size_t, httplib::DataSink& sink) {
        if (!opening->empty()) {
          // In pieces, as a real stream arrives.
          constexpr std::size_t kPiece = 64 * 1024;
          while (!opening->empty()) {
            std::size_t n = std::min(kPiece, opening->size());
            if (!sink.write(opening->data(), n)) return false;
            opening->erase(0, n);
          }
          if (!hold) {
            sink.done();
            return true;
          }
        }
        auto last = std::chrono::steady_clock::now();
        while (!ctx.stopping.load() && sink.is_writable()) {
          std::string out;
          {
            std::lock_guard lock(studio_mutex);
            auto seed = studio_by_network.find(network);
            const StudioFeed* now_feed = nullptr;
            if (seed != studio_by_network.end()) {
              auto f = seed->second.feeds.find(department);
              if (f != seed->second.feeds.end()) now_feed = &f->second;
            }
            if (now_feed == nullptr || now_feed->stream.generation != generation) break;
            for (; *sent < now_feed->stream.pushed.size(); ++*sent)
              out += sse_data(now_feed->stream.pushed[*sent]);
          }
          auto now = std::chrono::steady_clock::now();
          if (out.empty() && now - last >= std::chrono::milliseconds(500))
            out = "event: heartbeat\ndata: {\"type\":\"heartbeat\"}\n\n";
          if (!out.empty()) {
            if (!sink.write(out.data(), out.size())) return false;
            last = now;
          }
          std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        sink.done();
        return true;
      });
}

void handle_page_at(HubContext& ctx, const httplib::Request& req, httplib::Response& res) {
  std::lock_guard lock(studio_mutex);
  const StudioFeed* feed = feed_for(ctx, req, res);
  if (!feed) return;
  auto screen = raw_query_value(req, "screen").value_or("");
  const Json& list = feed->pages.is_object() ? feed->pages.value("screens", Json::array())
                                             : feed->pages;
  for (const auto& page : list) {
    if (page.is_object() && page.value("id", "") == screen) {
      return reply_json(
          res, 200,
          Json{{"ok", true}, {"page", page}, {"ts", raw_query_value(req, "ts").value_or("")}});
    }
  }
  reply_error(res, 404, "screen_not_found");
}

void handle_permission(HubContext& ctx, const httplib::Request& req, httplib::Response& res) {
  auto who = authenticate_user(ctx, req, res);
  if (!who) return;
  auto network = required_query_network(ctx, *who, req, res);
  if (!network) return;
  std::lock_guard lock(studio_mutex);
  auto seed = studio_by_network.find(*network);
  if (seed == studio_by_network.end() || !seed->second.permissions) {
    return reply_error(res, 404, "not_found");
  }
  std::string key = raw_query_value(req, "from").value_or("") + "\n" +
                    raw_query_value(req, "to").value_or("");
  auto row = seed->second.permissions->find(key);
  if (row == seed->second.permissions->end()) {
    return reply_json(res, 200, Json{{"ok", true}, {"reason", "unknown"}, {"status", "unknown"}});
  }
  reply_json(res, 200, row->second);
}

void handle_screen_page(HubContext& ctx, const httplib::Request& req, httplib::Response& res) {
  auto who = authenticate_user(ctx, req, res);
  if (!who) return;
  auto networks = scoped_networks(ctx, *who, req, res);
  if (!networks) return;
  auto id = raw_query_value(req, "id").value_or("");
  std::lock_guard lock(studio_mutex);
  for (const auto& network : *networks) {
    auto seed = studio_by_network.find(network);
    if (seed == studio_by_network.end()) continue;
    auto page = seed->second.screens.find(id);
    if (page == seed->second.screens.end()) continue;
    if (!page->second.redirect_to.empty()) {
      res.status = 302;
      res.set_header("Location", page->second.redirect_to);
      return;
    }
    if (!page->second.commit_header.empty())
      res.set_header("X-Page-Commit", page->second.commit_header);
    res.status = 200;
    res.set_content(page->second.html, "text/html; charset=utf-8");
    return;
  }
  reply_error(res, 404, "screen_not_found");
}

void handle_seed(HubContext& ctx, const httplib::Request& req, httplib::Response& res) {
  auto who = authenticate_user(ctx, req, res);
  if (!who) return;
  auto body = read_json_body(req, res);
  if (!body) return;
  auto network_id = optional_string_field(*body, "network_id");
  if (!network_id) return reply_error(res, 400, network_id.error());
  auto target = target_network(ctx, *who, *network_id, res);
  if (!target) return;
  std::lock_guard lock(studio_mutex);
  auto& seed = studio_by_network[*target];
  std::string department = body->value("department_id", "");
  if (body->contains("snapshot") || body->contains("pages") || body->contains("events")) {
    StudioFeed feed;
    // Reseeding keeps the stream's generation, so streams opened before it
    // end only when a test drops them.
    feed.stream.generation = seed.feeds[department].stream.generation;
    if (body->contains("snapshot")) feed.snapshot = (*body)["snapshot"];
    if (body->contains("pages")) feed.pages = (*body)["pages"];
    if (body->contains("now")) feed.now = (*body)["now"];
    if (body->contains("events")) feed.events = (*body)["events"];
    // {oversize?, hold?}
    if (body->contains("stream") && (*body)["stream"].is_object()) {
      const Json& stream = (*body)["stream"];
      feed.stream.on = true;
      feed.stream.oversize = stream.value("oversize", false);
      feed.stream.hold = stream.value("hold", false);
    }
    seed.feeds[department] = std::move(feed);
  }
  // Changes to the stream of an existing feed: {push?, drop?, status?}.
  if (body->contains("stream_control") && (*body)["stream_control"].is_object()) {
    auto feed = seed.feeds.find(department);
    if (feed == seed.feeds.end()) return reply_error(res, 404, "studio_feed_not_found");
    const Json& control = (*body)["stream_control"];
    if (control.contains("push") && control["push"].is_array())
      for (const auto& event : control["push"]) feed->second.stream.pushed.push_back(event);
    if (control.value("drop", false)) ++feed->second.stream.generation;
    if (control.contains("status") && control["status"].is_number_integer())
      feed->second.stream.status = control["status"].get<int>();
  }
  // {id: {html, commit_header, redirect_to}}
  if (body->contains("screen_pages") && (*body)["screen_pages"].is_object()) {
    for (const auto& [id, page] : (*body)["screen_pages"].items()) {
      if (!page.is_object()) continue;
      seed.screens[id] = ScreenPage{page.value("html", ""), page.value("commit_header", ""),
                                    page.value("redirect_to", "")};
    }
  }
  // [{from, to, ok, reason, status}]
  if (body->contains("permissions") && (*body)["permissions"].is_array()) {
    std::map<std::string, Json> table;
    for (const auto& row : (*body)["permissions"]) {
      if (!row.is_object()) continue;
      Json reply = row;
      reply.erase("from");
      reply.erase("to");
      table[row.value("from", "") + "\n" + row.value("to", "")] = reply;
    }
    seed.permissions = std::move(table);
  }
  reply_ok(res, Json{{"network_id", *target}});
}

}  // namespace

void add_studio_routes(httplib::Server& http, HubContext& ctx) {
  add_feed_read(http, ctx, "snapshot", &StudioFeed::snapshot);
  add_feed_read(http, ctx, "pages", &StudioFeed::pages);
  add_feed_read(http, ctx, "now", &StudioFeed::now);
  http.Get("/api/studio/mes/events", [&ctx](const httplib::Request& req, httplib::Response& res) {
    handle_events(ctx, req, res);
  });
  http.Get("/api/studio/mes/page-at", [&ctx](const httplib::Request& req, httplib::Response& res) {
    handle_page_at(ctx, req, res);
  });
  http.Get("/api/screen/page", [&ctx](const httplib::Request& req, httplib::Response& res) {
    handle_screen_page(ctx, req, res);
  });
  http.Get("/api/studio/permission-check",
           [&ctx](const httplib::Request& req, httplib::Response& res) {
             handle_permission(ctx, req, res);
           });
  if (ctx.settings.knobs.test_api) {
    http.Post("/api/standin/studio", [&ctx](const httplib::Request& req, httplib::Response& res) {
      handle_seed(ctx, req, res);
    });
  }
}

}  // namespace tessiva
