// Chat groups of a network's people, served only when /health lists the
// "chat_groups" capability. Refusals carry the codes the desktop turns into
// its texts. Messages reach every member's user stream as "group_message"
// (with that member's unread count); a read mark reaches the reader's own
// streams as "group_read".
#include "department_group_sync.h"
#include "route_helpers.h"
#include "routes.h"

#include <charconv>

namespace tessiva {

namespace {

// Counted with `utf8_length`, not in bytes: 10000 code points pass and 10001 are refused.
constexpr std::size_t kMaxMessageCodePoints = 10000;

// Strips only the four ASCII blanks listed. A text of blanks alone is emptied by the first loop,
// so the second stops at once and the result is empty.
std::string trimmed(std::string text) {
  auto blank = [](unsigned char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; };
  while (!text.empty() && blank(text.back())) text.pop_back();
  std::size_t start = 0;
  while (start < text.size() && blank(text[start])) ++start;
  return text.substr(start);
}

// Callers pass a trimmed name, so a name of blanks arrives empty and fails the lower bound. The
// upper bound counts code points, so 40 accented letters pass although they take more bytes.
bool valid_name(const std::string& name) {
  std::size_t length = utf8_length(name);
  return length >= 1 && length <= 40 && !has_control_characters(name);
}

void refuse(httplib::Response& res, int status, const char* code) {
  reply_error(res, status, code);
}

// The caller as seen from one network. `scope_of` builds it once per request, and the handlers
// take their permissions from it instead of asking for the role again.
struct Scope {
  Principal who;
  std::string network;
  bool network_admin = false;
};

// An empty result means that the refusal is already written to `res`, so the caller must return
// without answering again.
std::optional<Scope> scope_of(HubContext& ctx, const httplib::Request& req, httplib::Response& res,
                              const std::string& network) {
  auto who = authenticate_user(ctx, req, res);
  if (!who) return std::nullopt;
  auto role = ctx.store.load()->member_role(network, who->user_id);
  if (!role) {
    reply_internal(res, role.error());
    return std::nullopt;
  }
  // The role has two layers: a failed lookup was handled above, and an empty value here means that
  // the user is not in this network.
  if (!*role) {
    refuse(res, 403, "forbidden");
    return std::nullopt;
  }
  return Scope{*who, network, **role == "owner" || **role == "admin"};
}

// Who may manage a group: the network's administrators, a department
// group's managers, a free group's creator.
ravo::Result<bool> can_manage(HubContext& ctx, const Scope& scope, const Json& group) {
  if (scope.network_admin) return true;
  if (group["department_id"].is_string()) {
    Json department = TRY(ctx.store.load()->department(scope.network, group["department_id"]));
    return !department.is_null() &&
           contains(department["managers"].get<std::vector<std::string>>(), scope.who.user_id);
  }
  return group["created_by"] == scope.who.user_id;
}

// Builds the answer shared by several routes, and `handle_group` also reads its own permissions
// from it. Posting depends on membership alone: an administrator outside the group gets manage
// true and post false.
ravo::Result<Json> group_view(HubContext& ctx, const Scope& scope, const std::string& group_id) {
  Json group = TRY(ctx.store.load()->find_group(group_id));
  Json members = TRY(ctx.store.load()->group_members(group_id));
  bool member = false;
  for (const auto& m : members) member = member || m["user_id"] == scope.who.user_id;
  bool manage = TRY(can_manage(ctx, scope, group));
  Json shown = group;
  // Must follow `can_manage`, which reads the field from `group`. Clients see the outcome in
  // "viewer_can" instead of the creator.
  shown.erase("created_by");
  shown["viewer_can"] = Json{{"manage", manage}, {"post", member}};
  return Json{{"group", shown}, {"members", members}, {"is_member", member}};
}

void publish_to(HubContext& ctx, const std::string& network, const std::string& user,
                const Json& event) {
  ctx.events.publish(StreamKind::user, network, user, EventHub::frame(compact_json(event)));
}

void handle_list(HubContext& ctx, const Scope& scope, httplib::Response& res) {
  auto threads = ctx.store.load()->group_threads(scope.network, scope.who.user_id);
  if (!threads) return reply_internal(res, threads.error());
  reply_ok(res, Json{{"groups", threads.release_value()}});
}

// Creates both kinds of group. Without a department any member of the network may create one, must
// name it and may list people; with a department the roster comes from there, and only its
// managers or the network's administrators may do it.
void handle_create(HubContext& ctx, const Scope& scope, const nlohmann::json& body,
                   const std::optional<std::string>& department_id, httplib::Response& res) {
  HubStore& store = *ctx.store.load();
  auto name_field = optional_string_field(body, "name");
  if (!name_field) return reply_error(res, 400, name_field.error());
  std::vector<std::pair<std::string, std::string>> members;
  // A missing name becomes an empty one: a department group then takes its department's name,
  // while a free group fails `valid_name` below.
  std::string name = trimmed(name_field->value_or(""));
  if (department_id) {
    auto department = store.department(scope.network, *department_id);
    if (!department) return reply_internal(res, department.error());
    if (department->is_null()) return refuse(res, 404, "department_not_found");
    // A department has at most one group, so a second request gets 409 instead of another group.
    auto existing = store.department_group(scope.network, *department_id);
    if (!existing) return reply_internal(res, existing.error());
    if (*existing) return refuse(res, 409, "department_group_exists");
    auto managers = (*department)["managers"].get<std::vector<std::string>>();
    if (!scope.network_admin && !contains(managers, scope.who.user_id)) {
      return refuse(res, 403, "department_scope_denied");
    }
    if (name.empty()) name = (*department)["name"];
    // Someone who is both member and manager is listed twice, and the creator is added once more
    // as "manual" below; `create_group` gets the list with these repeats.
    for (const auto& id : (*department)["members"]) members.emplace_back(id, "department");
    for (const auto& id : managers) members.emplace_back(id, "department");
  }
  // The borrowed department name obeys the same rule: one of 41 code points is refused unless the
  // request sends a shorter name.
  if (!valid_name(name)) return refuse(res, 400, "invalid_group_name");
  members.emplace_back(scope.who.user_id, "manual");
  // Each id is checked before anything is stored, so one outsider refuses the whole request. For a
  // department group the field is ignored.
  if (!department_id && body.contains("member_user_ids")) {
    auto ids = store.network_member_ids(scope.network);
    if (!ids) return reply_internal(res, ids.error());
    if (!body["member_user_ids"].is_array()) return refuse(res, 400, "not_network_member");
    for (const auto& id : body["member_user_ids"]) {
      if (!id.is_string() || !contains(*ids, id.get<std::string>()))
        return refuse(res, 400, "not_network_member");
      members.emplace_back(id.get<std::string>(), "manual");
    }
  }
  auto created = store.create_group(scope.network, name, department_id, scope.who.user_id, members);
  if (!created) return reply_internal(res, created.error());
  if (department_id) {
    // The people of the departments below join too.
    auto synced = sync_department_groups(store, scope.network);
    if (!synced) return reply_internal(res, synced.error());
  }
  // Read after the sync, so that the answer includes the people it brought in.
  auto view = group_view(ctx, scope, *created);
  if (!view) return reply_internal(res, view.error());
  reply_ok(res, view.release_value());
}

// `rest` is what follows the group id: "/chat-groups/g1/members/u2" gives "members" and "u2". Each
// branch answers and returns, and a combination of action and method that no branch takes falls
// through to the last 404.
void handle_group(HubContext& ctx, const Scope& scope, const std::string& group_id,
                  const std::vector<std::string>& rest, const httplib::Request& req,
                  httplib::Response& res) {
  HubStore& store = *ctx.store.load();
  auto group = store.find_group(group_id);
  if (!group) return reply_internal(res, group.error());
  // A group of another network gets the same answer as one that does not exist, so the reply does
  // not reveal that the id is in use elsewhere.
  if (group->is_null() || (*group)["network_id"] != scope.network)
    return refuse(res, 404, "group_not_found");
  // Taken once, before any change. The branches decide by it, but after a write they must read the
  // store again, as the rename and the added member do.
  auto view = group_view(ctx, scope, group_id);
  if (!view) return reply_internal(res, view.error());
  bool member = (*view)["is_member"];
  bool manage = (*view)["group"]["viewer_can"]["manage"];
  const std::string& method = req.method;
  std::string action = rest.empty() ? "" : rest[0];

  // Reading a group needs membership of the network only, which `scope_of` has checked; the
  // messages below need membership of the group.
  if (action.empty() && method == "GET") return reply_ok(res, view.release_value());
  // Filled for POST and PATCH only. A branch for GET or DELETE must not dereference it.
  std::optional<nlohmann::json> body;
  if (method == "POST" || method == "PATCH") {
    body = read_json_body(req, res);
    if (!body) return;
  }
  if (action.empty() && method == "PATCH") {
    if (!manage) return refuse(res, 403, "group_manage_denied");
    auto name = optional_string_field(*body, "name");
    if (!name) return reply_error(res, 400, name.error());
    std::string clean = trimmed(name->value_or(""));
    if (!valid_name(clean)) return refuse(res, 400, "invalid_group_name");
    auto renamed = store.rename_group(group_id, clean);
    if (!renamed) return reply_internal(res, renamed.error());
    auto again = group_view(ctx, scope, group_id);
    if (!again) return reply_internal(res, again.error());
    return reply_ok(res, Json{{"group", (*again)["group"]}});
  }
  if (action == "members") {
    if (!manage) return refuse(res, 403, "group_manage_denied");
    const Json& members = (*view)["members"];
    if (method == "POST" && rest.size() == 1) {
      auto user = string_field(*body, "user_id");
      if (!user) return reply_error(res, 400, user.error());
      auto ids = store.network_member_ids(scope.network);
      if (!ids) return reply_internal(res, ids.error());
      if (!contains(*ids, *user)) return refuse(res, 400, "not_network_member");
      for (const auto& m : members) {
        if (m["user_id"] == *user) return refuse(res, 409, "already_group_member");
      }
      auto added = store.add_group_member(group_id, *user, "manual");
      if (!added) return reply_internal(res, added.error());
      // The list is read again to answer with the row as stored, since `members` dates from before
      // the addition.
      auto now = store.group_members(group_id);
      if (!now) return reply_internal(res, now.error());
      for (const auto& m : *now) {
        if (m["user_id"] == *user) return reply_ok(res, Json{{"member", m}});
      }
      return reply_internal(res, "added member missing");
    }
    if (method == "DELETE" && rest.size() == 2) {
      for (const auto& m : members) {
        if (m["user_id"] != rest[1]) continue;
        // In a department group these rows follow the department, so they cannot be removed by
        // hand. People added as "manual" can be, and so can anyone in a group without a
        // department.
        if (m["source"] == "department" && (*group)["department_id"].is_string()) {
          return refuse(res, 409, "department_member");
        }
        auto removed = store.remove_group_member(group_id, rest[1]);
        if (!removed) return reply_internal(res, removed.error());
        return reply_ok(res, Json{{"user_id", rest[1]}});
      }
      return refuse(res, 404, "group_member_not_found");
    }
  }
  if (action == "messages" && rest.size() == 1) {
    // An administrator outside the group may manage it but gets this 404 for its messages, as if
    // the group did not exist.
    if (!member) return refuse(res, 404, "group_not_found");
    if (method == "GET") {
      // `from_chars` leaves the value alone when it cannot read a number, so "abc" keeps 50. The
      // clamp then turns 0 into 1 and 500 into 200.
      int64_t limit = 50;
      std::optional<int64_t> before;
      if (auto text = raw_query_value(req, "limit"))
        std::from_chars(text->data(), text->data() + text->size(), limit);
      if (auto text = raw_query_value(req, "before"); text && !text->empty()) {
        int64_t value = 0;
        std::from_chars(text->data(), text->data() + text->size(), value);
        before = value;
      }
      auto rows = store.group_messages(group_id, before, std::clamp<int64_t>(limit, 1, 200));
      if (!rows) return reply_internal(res, rows.error());
      auto unread = store.group_unread(group_id, scope.who.user_id);
      if (!unread) return reply_internal(res, unread.error());
      // A full page is taken as a sign of more: with limit 50, 50 rows give the last row's seq and
      // 49 give null. A group of exactly 50 messages thus yields a cursor to an empty page. This
      // must be worked out before `release_value` hands the rows over.
      Json next = rows->size() == static_cast<std::size_t>(std::clamp<int64_t>(limit, 1, 200)) &&
                          !rows->empty()
                      ? Json(rows->back()["seq"])
                      : Json(nullptr);
      return reply_ok(
          res,
          Json{{"messages", rows.release_value()}, {"next_before", next}, {"unread", *unread}});
    }
    if (method == "POST") {
      auto text = optional_string_field(*body, "message");
      if (!text) return reply_error(res, 400, text.error());
      auto request_id = optional_string_field(*body, "client_request_id");
      if (!request_id) return reply_error(res, 400, request_id.error());
      auto attachments = read_attachments(*body);
      if (!attachments) return refuse(res, 400, "attachment_not_accessible");
      // Trimming serves only the test for emptiness; the text is stored and sent with its blanks.
      // Attachments alone are enough, so an empty message with a file passes.
      std::string message = text->value_or("");
      if (trimmed(message).empty() && attachments->empty())
        return refuse(res, 400, "message_required");
      if (utf8_length(message) > kMaxMessageCodePoints) return refuse(res, 400, "message_too_long");
      Json meta = attachments->empty() ? Json::object() : Json{{"attachments", *attachments}};
      auto posted = store.post_group_message(group_id, scope.who, message, meta, *request_id);
      if (!posted) return reply_internal(res, posted.error());
      auto& [row, duplicate] = *posted;
      // A post that the store reports as a duplicate is answered with its row but not published,
      // so a client's retry does not announce the message twice.
      if (!duplicate) {
        for (const auto& m : (*view)["members"]) {
          std::string user = m["user_id"];
          // The count differs from member to member, so each gets an event of their own. The
          // sender is among them, which keeps the sender's other streams up to date.
          auto unread = store.group_unread(group_id, user);
          if (!unread) return reply_internal(res, unread.error());
          publish_to(ctx, scope.network, user,
                     Json{{"type", "group_message"},
                          {"scope", "user"},
                          {"network_id", scope.network},
                          {"user_id", user},
                          {"group_id", group_id},
                          {"group_name", (*group)["name"]},
                          {"message_id", row["message_id"]},
                          {"seq", row["seq"]},
                          {"from", scope.who.username},
                          {"from_user_id", scope.who.user_id},
                          {"created_at", row["created_at"]},
                          {"unread", *unread},
                          {"message", message},
                          {"meta", meta}});
        }
      }
      return reply_ok(res, Json{{"message", row}, {"deduplicated", duplicate}});
    }
  }
  if (action == "read" && rest.size() == 1 && method == "POST") {
    if (!member) return refuse(res, 404, "group_not_found");
    auto seq = optional_integer_field(*body, "seq");
    if (!seq) return reply_error(res, 400, seq.error());
    // Without "seq" the mark goes to the group's latest number as loaded at the start of this
    // request: if that was 42, the request asks for 42. The answer and the event carry the mark
    // that the store returns, not the one requested.
    auto mark = store.mark_group_read(group_id, scope.who.user_id,
                                      seq->value_or((*group)["seq"].get<int64_t>()));
    if (!mark) return reply_internal(res, mark.error());
    auto unread = store.group_unread(group_id, scope.who.user_id);
    if (!unread) return reply_internal(res, unread.error());
    publish_to(ctx, scope.network, scope.who.user_id,
               Json{{"type", "group_read"},
                    {"scope", "user"},
                    {"network_id", scope.network},
                    {"user_id", scope.who.user_id},
                    {"group_id", group_id},
                    {"last_read_seq", *mark},
                    {"unread", *unread}});
    return reply_ok(res,
                    Json{{"group_id", group_id}, {"last_read_seq", *mark}, {"unread", *unread}});
  }
  refuse(res, 404, "not_found");
}

void handle(HubContext& ctx, const httplib::Request& req, httplib::Response& res) {
  // "/api/networks/n1/chat-groups/g1/read" gives "n1", "chat-groups", "g1" and "read". At least
  // two parts are needed before the first two are read below.
  auto parts = raw_segments_after(req, "/api/networks/");
  if (parts.size() < 2) return refuse(res, 404, "not_found");
  // Membership is settled before the rest of the path is looked at, so an outsider gets 403 even
  // for a path that leads nowhere.
  auto scope = scope_of(ctx, req, res, parts[0]);
  if (!scope) return;
  if (parts[1] == "chat-groups") {
    if (parts.size() == 2 && req.method == "GET") return handle_list(ctx, *scope, res);
    if (parts.size() == 2 && req.method == "POST") {
      auto body = read_json_body(req, res);
      if (!body) return;
      return handle_create(ctx, *scope, *body, std::nullopt, res);
    }
    if (parts.size() >= 3) {
      return handle_group(ctx, *scope, parts[2],
                          std::vector<std::string>(parts.begin() + 3, parts.end()), req, res);
    }
  }
  // The route's pattern lets slashes into the department id; the count of four parts limits it to
  // a single segment.
  if (parts[1] == "departments" && parts.size() == 4 && parts[3] == "group") {
    const std::string& department = parts[2];
    if (req.method == "POST") {
      auto body = read_json_body(req, res);
      if (!body) return;
      return handle_create(ctx, *scope, *body, department, res);
    }
    auto found = ctx.store.load()->department(scope->network, department);
    if (!found) return reply_internal(res, found.error());
    if (found->is_null()) return refuse(res, 404, "department_not_found");
    // Looked up separately, so that a department without a group can be told from a department
    // that does not exist.
    auto group = ctx.store.load()->department_group(scope->network, department);
    if (!group) return reply_internal(res, group.error());
    if (!*group) return refuse(res, 404, "group_not_found");
    auto view = group_view(ctx, *scope, **group);
    if (!view) return reply_internal(res, view.error());
    return reply_ok(res, view.release_value());
  }
  refuse(res, 404, "not_found");
}

}  // namespace

void add_chat_group_routes(httplib::Server& http, HubContext& ctx) {
  // Decided once, at registration: with the capability off, none of these paths exists on the
  // server.
  if (!chat_groups_enabled(ctx)) return;
  auto route = [&ctx](const httplib::Request& req, httplib::Response& res) {
    handle(ctx, req, res);
  };
  // The same handler serves both patterns and the four methods, because `handle` splits the path
  // again and chooses by method itself.
  for (const char* pattern : {R"(/api/networks/[^/]+/chat-groups(/.*)?)",
                              R"(/api/networks/[^/]+/departments/.+/group)"}) {
    http.Get(pattern, route);
    http.Post(pattern, route);
    http.Patch(pattern, route);
    http.Delete(pattern, route);
  }
}

}  // namespace tessiva
