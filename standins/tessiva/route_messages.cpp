// GET /api/messages (agent rows of the caller's networks, or with
// scope=user the rows addressed to the caller), POST /api/messages/ack, and
// the test route that puts rows (TESSIVA_STANDIN_TEST_API=1).
#include "route_helpers.h"
#include "routes.h"

#include <fmt/format.h>

#include <algorithm>
#include <charconv>

namespace tessiva {

namespace {

// Answers the inbox calls of a signed-in user: list the rows, mark them read, and, when the test
// API is on, put rows in. Each handler resolves the caller first and returns at once when a helper
// yields nothing, counting on that helper to have filled in the response. The store does the
// filtering and marking; the code here checks input and shapes rows as JSON. Times pass through
// hub_time both when a row is put and when a list asks for rows since a moment, so the two texts
// compare in one form.
constexpr std::size_t kMaxAckIds = 500;

// "2026-03-10T11:22:33.4Z" and "2026-03-10 11:22:33" both compare as the
// second form.
std::string hub_time(std::string text) {
  if (auto t = text.find('T'); t != std::string::npos) text[t] = ' ';
  // 19 is the length of "2026-03-10 11:22:33", so a fraction and a zone mark fall off. The zone is
  // dropped, not applied, and a shorter text stays whole.
  return text.substr(0, 19);
}

std::optional<int64_t> parse_limit(const std::string& text) {
  int64_t value = 0;
  // The number must use up the whole text: "50x", an empty text and an overflowing number are
  // refused, while a readable one is pulled into range, so "0" gives 1 and "5000" gives 1000.
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (ec != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return std::clamp<int64_t>(value, 1, 1000);
}

// A person's row says how urgent it is and what it answers; a real Hub keeps
// both as columns, the stand-in reads them from the row's metadata.
Json meta_field(const Json& meta, const char* key) {
  // Indexing a const object needs a key that exists, hence the contains check first.
  return meta.is_object() && meta.contains(key) ? meta[key] : Json(nullptr);
}

void handle_list(HubContext& ctx, const httplib::Request& req, httplib::Response& res) {
  auto who = authenticate_user(ctx, req, res);
  if (!who) return;
  auto limit = parse_limit(req.has_param("limit") ? req.get_param_value("limit") : "100");
  if (!limit) return reply_error(res, 400, "invalid limit");
  auto networks = visible_networks(ctx, *who, res);
  if (!networks) return;
  bool person = req.get_param_value("scope") == "user";
  // Starts as all networks the caller sees. A network_id narrows it in user scope alone, and just
  // after the check that the caller sees that network.
  std::vector<std::string> scope_networks = *networks;
  if (person && req.has_param("network_id")) {
    std::string id = req.get_param_value("network_id");
    if (!contains(*networks, id)) return reply_error(res, 403, "forbidden");
    scope_networks = {id};
  }
  std::optional<std::string> since;
  if (!person && req.has_param("since")) since = hub_time(req.get_param_value("since"));
  auto rows = ctx.store.load()->list_messages(person ? "user" : "agent", who->user_id,
                                              scope_networks, since, *limit);
  if (!rows) return reply_internal(res, rows.error());
  Json messages = Json::array();
  int64_t unread = 0;
  Json by_agent = Json::object();
  for (const Json& r : *rows) {
    bool acked = r["acked"].get<bool>();
    // Counts cover the rows the store returned under the limit, not the whole inbox. Unread rows
    // from a, a and b give by_agent {"a": 2, "b": 1} and unread 3.
    if (!acked) {
      ++unread;
      std::string from = r["from"];
      by_agent[from] = by_agent.value(from, 0) + 1;
    }
    if (person) {
      // The two scopes differ in shape: a person's row has acked as 1 or 0 and keeps null kind and
      // meta, an agent row has a boolean and leaves those two out when null.
      messages.push_back(Json{{"message_id", r["message_id"]},
                              {"from_session", r["from"]},
                              {"acked", acked ? 1 : 0},
                              {"created_at", r["created_at"]},
                              {"title", r["title"]},
                              {"content", r["content"]},
                              {"kind", r["kind"]},
                              {"meta", r["meta"]},
                              {"severity", meta_field(r["meta"], "severity")},
                              {"in_reply_to", meta_field(r["meta"], "in_reply_to")}});
    } else {
      Json row{{"id", r["message_id"]}, {"from_alias", r["from"]}, {"to_alias", r["to"]},
               {"type", r["type"]},     {"content", r["content"]}, {"created_at", r["created_at"]},
               {"acked", acked}};
      if (!r["kind"].is_null()) row["kind"] = r["kind"];
      if (!r["meta"].is_null()) row["meta"] = r["meta"];
      messages.push_back(std::move(row));
    }
  }
  Json body{{"messages", std::move(messages)}};
  if (person) {
    body["unread_by_agent"] = std::move(by_agent);
    body["unread_total"] = unread;
  }
  body["unread"] = unread;
  body["pending_count"] = unread;
  reply_ok(res, std::move(body));
}

void handle_ack(HubContext& ctx, const httplib::Request& req, httplib::Response& res) {
  auto who = authenticate_user(ctx, req, res);
  if (!who) return;
  auto body = read_json_body(req, res);
  if (!body) return;
  bool by_ids = body->contains("message_ids");
  bool by_agent = body->contains("agent");
  // Equal flags mean both keys or neither were sent.
  if (by_ids == by_agent) return reply_error(res, 400, "exactly one of message_ids and agent");
  if (by_agent) {
    if (!(*body)["agent"].is_string() || (*body)["agent"].get<std::string>().empty()) {
      return reply_error(res, 400, "invalid agent");
    }
    auto networks = visible_networks(ctx, *who, res);
    if (!networks) return;
    // Marks by sender within the networks the caller sees; the branch by ids below passes no
    // networks and relies on the user id.
    auto acked =
        ctx.store.load()->ack_sender(who->user_id, *networks, (*body)["agent"].get<std::string>());
    if (!acked) return reply_internal(res, acked.error());
    return reply_ok(res, Json{{"scope", "agent"}, {"acked", static_cast<int64_t>(*acked)}});
  }
  const auto& ids = (*body)["message_ids"];
  if (!ids.is_array() || ids.empty()) return reply_error(res, 400, "invalid message_ids");
  if (ids.size() > kMaxAckIds) return reply_error(res, 400, "too many message ids");
  std::vector<std::string> list;
  // The whole list is checked before the store is called, so one bad id means that nothing is
  // marked.
  for (const auto& id : ids) {
    if (!id.is_string()) return reply_error(res, 400, "invalid message_ids");
    list.push_back(id.get<std::string>());
  }
  auto acked = ctx.store.load()->ack_messages(who->user_id, list);
  if (!acked) return reply_internal(res, acked.error());
  reply_ok(res, Json{{"acked", static_cast<int64_t>(*acked)}});
}

void handle_put(HubContext& ctx, const httplib::Request& req, httplib::Response& res) {
  auto who = authenticate_user(ctx, req, res);
  if (!who) return;
  auto body = read_json_body(req, res);
  if (!body) return;
  std::string scope = body->value("scope", std::string());
  std::string network = body->value("network_id", std::string());
  if ((scope != "agent" && scope != "user") || !body->contains("rows") ||
      !(*body)["rows"].is_array()) {
    return reply_error(res, 400, "scope, network_id and rows required");
  }
  auto networks = visible_networks(ctx, *who, res);
  if (!networks) return;
  if (!contains(*networks, network)) return reply_error(res, 403, "forbidden");
  Json ids = Json::array();
  int sequence = 0;
  // The row is a copy, so the fields filled in below leave the body untouched. Rows are stored one
  // by one: a refusal at the third comes after two are in.
  for (auto row : (*body)["rows"]) {
    if (!row.is_object() || !row.contains("from") || !row["from"].is_string() ||
        !row.contains("content") || !row["content"].is_string()) {
      return reply_error(res, 400, "rows need text from and content");
    }
    // The sequence keeps generated ids apart when rows of one request fall in the same
    // millisecond, as in m-1000-0 and m-1000-1.
    if (!row.contains("message_id"))
      row["message_id"] = fmt::format("m-{}-{}", now_ms(), sequence++);
    if (row.contains("meta") && !row["meta"].is_null()) row["meta"] = row["meta"].dump();
    if (row.contains("created_at") && row["created_at"].is_string())
      row["created_at"] = hub_time(row["created_at"]);
    // Set last, so that a network, user or scope written in the row itself gives way to the
    // checked ones.
    row["network_id"] = network;
    row["user_id"] = who->user_id;
    row["scope"] = scope;
    auto put = ctx.store.load()->put_message(row);
    if (!put) return reply_internal(res, put.error());
    ids.push_back(row["message_id"].get<std::string>());
  }
  reply_ok(res, Json{{"ids", std::move(ids)}});
}

}  // namespace

void add_message_routes(httplib::Server& http, HubContext& ctx) {
  http.Get("/api/messages", [&ctx](const httplib::Request& req, httplib::Response& res) {
    handle_list(ctx, req, res);
  });
  http.Post("/api/messages/ack", [&ctx](const httplib::Request& req, httplib::Response& res) {
    handle_ack(ctx, req, res);
  });
  // Without the knob the route is not registered at all. The handlers hold ctx by reference, so it
  // must outlive the server.
  if (ctx.settings.knobs.test_api) {
    http.Post("/api/standin/messages", [&ctx](const httplib::Request& req, httplib::Response& res) {
      handle_put(ctx, req, res);
    });
  }
}

}  // namespace tessiva
