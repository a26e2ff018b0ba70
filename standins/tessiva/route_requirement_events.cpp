// The task board's event feed: newest first, a window from `since` on
// (inclusive), older pages by cursor, one task's events by
// `requirement_id`. Test routes append events as another actor would
// (comments included) and make the next windowed read report more.
#include "requirement_store.h"
#include "route_helpers.h"
#include "routes.h"

#include <algorithm>
#include <charconv>
#include <map>
#include <mutex>
#include <set>

namespace tessiva {

namespace {

// The event kinds the append route accepts; anything else is an invalid request.
const std::set<std::string> kKinds = {"created", "changed", "deleted", "comment"};

// Contexts whose next read with `since` answers has_more once.
std::mutex rule_mutex;
// Guarded by rule_mutex. The pointers serve as keys and are not followed, so hubs living in one
// process keep separate flags.
std::set<const HubContext*> more_on_since;

// Testing and clearing happen in one step under the lock, so of two concurrent reads only one can
// take the flag.
bool take_more_on_since(const HubContext& ctx) {
  std::lock_guard<std::mutex> lock(rule_mutex);
  return more_on_since.erase(&ctx) > 0;
}

void fail(httplib::Response& res, int status, const std::string& error) {
  reply_json(res, status, Json{{"ok", false}, {"error", error}, {"message", error}});
}

std::optional<std::string> network_of(HubContext& ctx, const Principal& who,
                                      const httplib::Request& req, httplib::Response& res) {
  auto wanted = raw_query_value(req, "network_id");
  std::optional<std::string> named;
  if (wanted && !wanted->empty()) named = *wanted;
  return target_network(ctx, who, named, res);
}

// The whole text must be one decimal number that fits 64 bits. "12x", "+12", an empty text and an
// overflowing number give none; "-5" is accepted, so callers check the range themselves.
std::optional<int64_t> whole_number(std::string_view text) {
  int64_t v = 0;
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), v);
  if (ec != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return v;
}

// "<at_ms>_<id>" from this feed, or a bare event id.
std::optional<std::pair<int64_t, int64_t>> read_cursor(const std::string& text) {
  // "1700000000000_42" reads as the pair (1700000000000, 42). A bare "42" becomes (INT64_MAX, 42),
  // the largest time standing in for the one that was not given.
  auto cut = text.find('_');
  if (cut == std::string::npos) {
    auto id = whole_number(text);
    if (!id) return std::nullopt;
    return std::make_pair(INT64_MAX, *id);
  }
  // Both halves must be whole numbers, so "_42", "17_" and "1_2_3" are refused.
  auto at = whole_number(std::string_view(text).substr(0, cut));
  auto id = whole_number(std::string_view(text).substr(cut + 1));
  if (!at || !id) return std::nullopt;
  return std::make_pair(*at, *id);
}

void handle_events(HubContext& ctx, const httplib::Request& req, httplib::Response& res) {
  auto who = authenticate(ctx, req, res);
  if (!who) return;
  auto network = network_of(ctx, *who, req, res);
  if (!network) return;
  // Taken before the events are read. A client that uses it as its next `since` may see an event
  // twice, but does not skip one added while the query runs.
  std::string server_time = iso_time(now_ms());
  int64_t limit = 50;
  if (auto text = raw_query_value(req, "limit")) {
    auto n = whole_number(*text);
    // Zero, negative or unreadable limits are errors, and so is an empty one, while an empty since
    // or cursor counts as absent. Too large a limit is cut instead: 9000 becomes 500.
    if (!n || *n < 1) return fail(res, 400, "invalid_limit");
    limit = std::min<int64_t>(*n, 500);
  }
  int64_t since = 0;
  auto since_text = raw_query_value(req, "since");
  if (since_text && !since_text->empty()) {
    auto parsed = parse_iso_ms(*since_text);
    if (!parsed) return fail(res, 400, "invalid_since");
    since = *parsed;
  }
  HubStore& hub = *ctx.store.load();
  std::optional<std::pair<int64_t, int64_t>> before;
  if (auto text = raw_query_value(req, "cursor"); text && !text->empty()) {
    before = read_cursor(*text);
    if (!before) return fail(res, 400, "invalid_cursor");
  }
  RequirementStore store(hub.database());
  // One row more than the page is asked for, to learn whether anything follows. With limit 50 the
  // store is asked for 51; if 51 come back, more is true and the extra row is dropped below.
  auto events =
      store.events(*network, raw_query_value(req, "requirement_id"), before, since, limit + 1);
  if (!events) return reply_internal(res, events.error());
  auto rows = store.rows(*network);
  if (!rows) return reply_internal(res, rows.error());
  // The map points into rows, which must stay unchanged until the reply is built.
  std::map<std::string, const StoredRequirement*> by_id;
  for (const auto& r : *rows) by_id[r.id] = &r;
  bool more = static_cast<int64_t>(events->size()) > limit;
  if (more) events->erase(events->size() - 1);
  // since_text is tested first so that a read without `since` leaves the flag for a later one.
  if (since_text && take_more_on_since(ctx)) more = true;
  Json next;
  for (auto& e : *events) {
    // Title and number come from the task as it is now, not from the event. An event whose task is
    // not among the rows goes out without these additions.
    auto task = by_id.find(e["requirement_id"].get<std::string>());
    if (task != by_id.end()) {
      e["title"] = task->second->row.value("name", "");
      e["seq"] = task->second->seq;
    }
    // Overwritten on each round, so it ends as the cursor of the last event kept on the page.
    // at_ms is needed for it and has to be removed afterwards, not before.
    next = e["at_ms"].dump() + "_" + e["id"].get<std::string>();
    e.erase("at_ms");
  }
  reply_json(res, 200,
             Json{{"ok", true},
                  {"events", *events},
                  {"server_time", server_time},
                  {"has_more", more},
                  {"next_cursor", more ? next : Json()}});
}

// Test: {requirement_id, kind, field?, old?, new?, actor?, at?}, or
// {rule: "has_more_on_since"}.
void handle_standin_append(HubContext& ctx, const httplib::Request& req, httplib::Response& res) {
  auto who = authenticate(ctx, req, res);
  if (!who) return;
  auto body = read_json_body(req, res);
  if (!body) return;
  if (!body->is_object()) return fail(res, 400, "invalid_request");
  // A rule request does nothing but set the flag; event fields in the same body are ignored.
  // Setting it twice before a read still yields one has_more.
  if (body->contains("rule")) {
    if ((*body)["rule"] != "has_more_on_since") return fail(res, 400, "invalid_rule");
    std::lock_guard<std::mutex> lock(rule_mutex);
    more_on_since.insert(&ctx);
    return reply_ok(res, Json::object());
  }
  // Defaulting to null rather than to a string lets a value of the wrong type reach the checks
  // below and get a 400 instead of an exception.
  auto id = body->value("requirement_id", Json());
  auto kind = body->value("kind", Json());
  if (!id.is_string() || !kind.is_string() || !kKinds.count(kind.get<std::string>()))
    return fail(res, 400, "invalid_request");
  HubStore& hub = *ctx.store.load();
  RequirementStore store(hub.database());
  auto found = store.find(id.get<std::string>());
  if (!found) return reply_internal(res, found.error());
  auto networks = visible_networks(ctx, *who, res);
  if (!networks) return;
  // A task that does not exist and one in a network the caller cannot see get the same answer, so
  // the reply does not reveal which it was.
  if (!*found || !contains(*networks, (*found)->network_id))
    return fail(res, 404, "requirement_not_found");
  std::optional<std::string> field;
  if (body->contains("field") && (*body)["field"].is_string()) field = (*body)["field"];
  Json actor = body->value("actor", Json());
  // A missing actor means the caller: the node if the token has one, otherwise the user. An actor
  // sent as null is kept as null, because the test is for the key and not its value.
  if (!body->contains("actor")) {
    actor = who->node_id ? Json{{"kind", "node"}, {"id", *who->node_id}}
                         : Json{{"kind", "user"}, {"id", who->user_id}};
  }
  std::optional<int64_t> at;
  if (body->contains("at")) {
    if (!(*body)["at"].is_string()) return fail(res, 400, "invalid_at");
    at = parse_iso_ms((*body)["at"].get<std::string>());
    if (!at) return fail(res, 400, "invalid_at");
  }
  // The event is filed under the task's own network, so the request needs no network_id.
  auto logged = store.add_event((*found)->network_id, (*found)->id, kind.get<std::string>(), field,
                                body->value("old", Json()), body->value("new", Json()),
                                compact_json(actor), at);
  if (!logged) return reply_internal(res, logged.error());
  reply_ok(res, Json::object());
}

}  // namespace

void add_requirement_event_routes(httplib::Server& http, HubContext& ctx) {
  http.Get("/api/requirements/events", [&ctx](const httplib::Request& req, httplib::Response& res) {
    handle_events(ctx, req, res);
  });
  // The knob is read once, when the routes are added; switching it later neither adds nor removes
  // the test route.
  if (ctx.settings.knobs.test_api) {
    http.Post("/api/standin/requirement-events",
              [&ctx](const httplib::Request& req, httplib::Response& res) {
                handle_standin_append(ctx, req, res);
              });
  }
}

}  // namespace tessiva
