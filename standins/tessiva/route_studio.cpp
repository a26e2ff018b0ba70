// What a Hub publishes for its Studio wall: the production feed of an
// external adapter (snapshot, screens, display time, events) per network and
// department, and the read-only dispatch check between two nodes. Both are
// seeded by a test route; an unseeded permission check answers 404 as a Hub
// without it does.
#include "request_body.h"
#include "route_helpers.h"
#include "routes.h"

#include <map>
#include <mutex>

namespace tessiva {

namespace {

struct StudioFeed {
  Json snapshot = Json::object();
  Json pages = Json::array();
  Json now = Json::object();
  Json events = Json::array();
};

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
const StudioFeed* feed_for(HubContext& ctx, const httplib::Request& req, httplib::Response& res) {
  auto who = authenticate_user(ctx, req, res);
  if (!who) return nullptr;
  auto network = required_query_network(ctx, *who, req, res);
  if (!network) return nullptr;
  auto department = raw_query_value(req, "department_id").value_or("");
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
  if (body->contains("snapshot") || body->contains("pages") || body->contains("events")) {
    StudioFeed feed;
    if (body->contains("snapshot")) feed.snapshot = (*body)["snapshot"];
    if (body->contains("pages")) feed.pages = (*body)["pages"];
    if (body->contains("now")) feed.now = (*body)["now"];
    if (body->contains("events")) feed.events = (*body)["events"];
    seed.feeds[body->value("department_id", "")] = std::move(feed);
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
  add_feed_read(http, ctx, "events", &StudioFeed::events);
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
