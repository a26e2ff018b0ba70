// The people of a network and their direct messages. A direct message goes
// only to a member of the same network, is dropped when its request id
// repeats, and reaches the recipient's own user streams as a desktop message;
// presence changes reach every member's.
#include "route_helpers.h"
#include "routes.h"

#include <charconv>

namespace tessiva {

namespace {

constexpr std::size_t kMaxMessageCodePoints = 10000;

// On false the response is already taken care of: a 403 is written here, and when the networks
// can't be had the reply is left to visible_networks, which is given `res`. Callers must return at
// once and write nothing more.
bool member_of(HubContext& ctx, const Principal& who, const std::string& network,
               httplib::Response& res) {
  auto networks = visible_networks(ctx, who, res);
  if (!networks) return false;
  if (!contains(*networks, network)) {
    reply_error(res, 403, "forbidden");
    return false;
  }
  return true;
}

// An empty value counts as missing, so `?with=` and no `with` at all get the same answer, and the
// handlers need a single test for both.
std::optional<std::string> query_text(const httplib::Request& req, std::string_view name) {
  auto value = raw_query_value(req, name);
  if (value && value->empty()) value.reset();
  return value;
}

void handle_humans(HubContext& ctx, const httplib::Request& req, httplib::Response& res) {
  auto who = authenticate_user(ctx, req, res);
  if (!who) return;
  std::string rest = raw_path_after(req, "/api/networks/");
  constexpr std::string_view kSuffix = "/humans";
  // For "/api/networks/n1/humans" the rest is "n1/humans", 9 characters; taking off the 7 of the
  // suffix leaves "n1". Without this test a rest shorter than the suffix would make the
  // subtraction wrap around, and substr would return the whole text as the network.
  if (!rest.ends_with(kSuffix)) return reply_error(res, 404, "not_found");
  std::string network = rest.substr(0, rest.size() - kSuffix.size());
  if (!member_of(ctx, *who, network, res)) return;
  auto humans = ctx.store.load()->humans(network);
  if (!humans) return reply_internal(res, humans.error());
  reply_ok(res, Json{{"network_id", network}, {"humans", humans.release_value()}});
}

void handle_threads(HubContext& ctx, const httplib::Request& req, httplib::Response& res) {
  auto who = authenticate_user(ctx, req, res);
  if (!who) return;
  auto network = query_text(req, "network_id");
  if (!network) return reply_error(res, 400, "network_id_required");
  if (!member_of(ctx, *who, *network, res)) return;
  auto threads = ctx.store.load()->dm_threads(*network, who->user_id);
  if (!threads) return reply_internal(res, threads.error());
  Json body{{"threads", threads.release_value()}};
  // With the capability off the store isn't asked for groups and the key `group_threads` is absent
  // from the reply, which a client can tell apart from an empty list.
  if (chat_groups_enabled(ctx)) {
    auto groups = ctx.store.load()->group_threads(*network, who->user_id);
    if (!groups) return reply_internal(res, groups.error());
    body["group_threads"] = groups.release_value();
  }
  reply_ok(res, std::move(body));
}

void handle_messages(HubContext& ctx, const httplib::Request& req, httplib::Response& res) {
  auto who = authenticate_user(ctx, req, res);
  if (!who) return;
  auto network = query_text(req, "network_id");
  if (!network) return reply_error(res, 400, "network_id_required");
  auto with = query_text(req, "with");
  if (!with) return reply_error(res, 400, "with_required");
  if (!member_of(ctx, *who, *network, res)) return;
  // from_chars leaves the number alone when it can't parse or the value overflows, so "abc" keeps
  // 50. The clamp below then bounds whatever was read: "500" becomes 200, while "0" and "-3"
  // become 1.
  int64_t limit = 50;
  if (auto text = query_text(req, "limit"))
    std::from_chars(text->data(), text->data() + text->size(), limit);
  auto rows = ctx.store.load()->dm_messages(
      *network, who->user_id, *with, query_text(req, "before"), std::clamp<int64_t>(limit, 1, 200));
  if (!rows) return reply_internal(res, rows.error());
  reply_ok(res, Json{{"messages", rows.release_value()}});
}

void handle_send(HubContext& ctx, const httplib::Request& req, httplib::Response& res) {
  auto who = authenticate_user(ctx, req, res);
  if (!who) return;
  auto body = read_json_body(req, res);
  if (!body) return;
  auto network = string_field(*body, "network_id");
  if (!network) return reply_error(res, 400, network.error());
  auto to = string_field(*body, "to_user_id");
  if (!to) return reply_error(res, 400, to.error());
  auto text = optional_string_field(*body, "message");
  if (!text) return reply_error(res, 400, text.error());
  auto request_id = optional_string_field(*body, "client_request_id");
  if (!request_id) return reply_error(res, 400, request_id.error());
  auto attachments = read_attachments(*body);
  if (!attachments) return reply_error(res, 400, "invalid attachments");
  if (!member_of(ctx, *who, *network, res)) return;
  std::string message = text->value_or("");
  // A missing `message` was turned into empty text above, so a message without words is accepted
  // as long as it has at least one attachment.
  if (message.empty() && attachments->empty()) return reply_error(res, 400, "message_required");
  if (utf8_length(message) > kMaxMessageCodePoints)
    return reply_error(res, 400, "message_too_long");
  auto members = ctx.store.load()->network_member_ids(*network);
  if (!members) return reply_internal(res, members.error());
  // member_of vouched for the sender; this vouches for the recipient against the network's own
  // member list. Writing to oneself is refused with the same error, though the sender is a member.
  if (!contains(*members, *to) || *to == who->user_id)
    return reply_error(res, 403, "not_network_member");
  Json meta = attachments->empty() ? Json::object() : Json{{"attachments", *attachments}};
  auto put = ctx.store.load()->put_dm(*network, who->user_id, *to, message, meta, *request_id);
  if (!put) return reply_internal(res, put.error());
  // These names refer into `put` and copy nothing, so `put` has to stay alive until the reply
  // below is built.
  auto& [row, duplicate] = *put;
  // A client that repeats a send with the same request id still gets a 200 with the row and its
  // message_id, marked `deduplicated`, but the recipient isn't shown the message twice. The event
  // is built after the store call because it needs the row's message_id and created_at.
  if (!duplicate) {
    Json event{{"type", "desktop_message"},
               {"scope", "user"},
               {"kind", "human_dm"},
               {"network_id", *network},
               {"user_id", *to},
               {"message_id", row["message_id"]},
               {"from", who->username},
               {"from_user_id", who->user_id},
               {"from_name", who->username},
               {"message", message},
               {"meta", meta},
               {"created_at", row["created_at"]}};
    ctx.events.publish(StreamKind::user, *network, *to, EventHub::frame(compact_json(event)));
  }
  reply_ok(res,
           Json{{"message", row}, {"message_id", row["message_id"]}, {"deduplicated", duplicate}});
}

// Test-only: someone arrives or leaves.
void handle_presence(HubContext& ctx, const httplib::Request& req, httplib::Response& res) {
  auto who = authenticate_user(ctx, req, res);
  if (!who) return;
  auto body = read_json_body(req, res);
  if (!body) return;
  auto network = string_field(*body, "network_id");
  if (!network) return reply_error(res, 400, network.error());
  auto username = string_field(*body, "username");
  if (!username) return reply_error(res, 400, username.error());
  auto online = optional_bool_field(*body, "online");
  if (!online) return reply_error(res, 400, online.error());
  auto last_seen = optional_string_field(*body, "last_seen_at");
  if (!last_seen) return reply_error(res, 400, last_seen.error());
  if (!member_of(ctx, *who, *network, res)) return;
  auto user = ctx.store.load()->user_id_of(*username);
  if (!user) return reply_internal(res, user.error());
  auto members = ctx.store.load()->network_member_ids(*network);
  if (!members) return reply_internal(res, members.error());
  // An unknown account and an account outside the network get the same 404. The test for no user
  // must come first, since **user may not be read without one.
  if (!*user || !contains(*members, **user)) return reply_error(res, 404, "not_network_member");
  // Leaving `online` out means the person has arrived; a departure has to be sent as false.
  bool is_online = online->value_or(true);
  auto saved = ctx.store.load()->set_presence(*network, **user, is_online, *last_seen);
  if (!saved) return reply_internal(res, saved.error());
  Json event{{"type", "member_presence"},
             {"network_id", *network},
             {"member_user_id", **user},
             {"online", is_online},
             {"last_seen_at", last_seen->has_value() ? Json(**last_seen) : Json(nullptr)}};
  size_t delivered = 0;
  // The list includes the member whose presence changed, so their own streams get the event too.
  // `delivered` adds up what publish returns for each member.
  for (const auto& member : *members) {
    delivered += ctx.events.publish(StreamKind::user, *network, member,
                                    EventHub::frame(compact_json(event)));
  }
  reply_ok(res, Json{{"delivered", static_cast<int64_t>(delivered)}});
}

// Test-only: a department with its members and managers, named by account.
void handle_department(HubContext& ctx, const httplib::Request& req, httplib::Response& res) {
  auto who = authenticate_user(ctx, req, res);
  if (!who) return;
  auto body = read_json_body(req, res);
  if (!body) return;
  auto network = string_field(*body, "network_id");
  if (!network) return reply_error(res, 400, network.error());
  auto id = string_field(*body, "department_id");
  if (!id) return reply_error(res, 400, id.error());
  auto name = optional_string_field(*body, "name");
  if (!name) return reply_error(res, 400, name.error());
  if (!member_of(ctx, *who, *network, res)) return;
  // The two arrays run in parallel: index 0 holds members and index 1 managers, both in `keys` and
  // in `lists`, and put_department takes them in that order.
  Json lists[2] = {Json::array(), Json::array()};
  const char* keys[2] = {"members", "managers"};
  for (int i = 0; i < 2; ++i) {
    // A missing key falls back to an empty list, but an explicit null is no array and is refused
    // with a 400.
    const auto names = body->value(keys[i], nlohmann::json::array());
    if (!names.is_array()) return reply_error(res, 400, std::string(keys[i]) + " must be a list");
    for (const auto& n : names) {
      if (!n.is_string()) return reply_error(res, 400, std::string(keys[i]) + " must be a list");
      auto user = ctx.store.load()->user_id_of(n.get<std::string>());
      if (!user) return reply_internal(res, user.error());
      // Nothing is stored until both lists are fully resolved, so one unknown name rejects the
      // request and leaves the department as it was.
      if (!*user) return reply_error(res, 404, "unknown username");
      lists[i].push_back(**user);
    }
  }
  // A department sent without a name is given its id as the name.
  auto saved =
      ctx.store.load()->put_department(*network, *id, name->value_or(*id), lists[0], lists[1]);
  if (!saved) return reply_internal(res, saved.error());
  reply_ok(res, Json{{"department_id", *id}});
}

}  // namespace

// No value means the field is malformed and the caller must refuse the request; an empty array
// means there are simply no attachments, which is also the result for a missing or null field.
// Entries are rebuilt from known keys, so anything else a client puts in them is not carried into
// the message's meta.
std::optional<Json> read_attachments(const nlohmann::json& body) {
  Json out = Json::array();
  if (!body.contains("attachments") || body["attachments"].is_null()) return out;
  if (!body["attachments"].is_array() || body["attachments"].size() > 20) return std::nullopt;
  for (const auto& a : body["attachments"]) {
    if (!a.is_object() || !a.contains("file_id") || !a["file_id"].is_string()) return std::nullopt;
    Json entry{{"type", "file"}, {"file_id", a["file_id"].get<std::string>()}};
    for (const char* key : {"name", "mime"}) {
      // `file_id` is required, but the other keys are optional hints: one of the wrong type is
      // left out of the entry instead of failing the whole list.
      if (a.contains(key) && a[key].is_string()) entry[key] = a[key].get<std::string>();
    }
    // Json and nlohmann::json are separate types here, so the number goes across as text, which
    // keeps an integer an integer.
    if (a.contains("size") && a["size"].is_number()) entry["size"] = Json::parse(a["size"].dump());
    out.push_back(std::move(entry));
  }
  return out;
}

bool chat_groups_enabled(const HubContext& ctx) { return capability_enabled(ctx, "chat_groups"); }

// The setting is JSON text, parsed anew on each call with exceptions off, so unreadable text
// yields a value that is no array and the capability counts as off. `["chat_groups"]` turns that
// one on; the bare string `"chat_groups"` does not, and entries that aren't strings are skipped.
bool capability_enabled(const HubContext& ctx, std::string_view name) {
  if (!ctx.settings.knobs.capabilities) return false;
  auto list = nlohmann::json::parse(*ctx.settings.knobs.capabilities, nullptr, false);
  if (!list.is_array()) return false;
  for (const auto& entry : list) {
    if (entry.is_string() && entry.get<std::string>() == name) return true;
  }
  return false;
}

void add_people_routes(httplib::Server& http, HubContext& ctx) {
  // The `.+` also matches slashes, so "/api/networks/a/b/humans" arrives as network "a/b" and is
  // left to the membership check. The handlers registered here hold ctx by reference, so it must
  // outlive the server.
  http.Get(R"(/api/networks/.+/humans)",
           [&ctx](const httplib::Request& req, httplib::Response& res) {
             handle_humans(ctx, req, res);
           });
  http.Get("/api/dm/threads", [&ctx](const httplib::Request& req, httplib::Response& res) {
    handle_threads(ctx, req, res);
  });
  http.Get("/api/dm", [&ctx](const httplib::Request& req, httplib::Response& res) {
    handle_messages(ctx, req, res);
  });
  http.Post("/api/dm", [&ctx](const httplib::Request& req, httplib::Response& res) {
    handle_send(ctx, req, res);
  });
  // The setting is read once, at registration: turning it on later doesn't add these routes.
  if (ctx.settings.knobs.test_api) {
    http.Post("/api/standin/presence", [&ctx](const httplib::Request& req, httplib::Response& res) {
      handle_presence(ctx, req, res);
    });
    http.Post("/api/standin/departments",
              [&ctx](const httplib::Request& req, httplib::Response& res) {
                handle_department(ctx, req, res);
              });
  }
}

}  // namespace tessiva
