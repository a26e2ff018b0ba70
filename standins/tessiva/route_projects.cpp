// Task-board projects: a tree per network with a name unique among the
// active projects, a colour, a goal and a direction document. The list
// leaves the documents out (it says `has_doc`); one project carries its
// document and its parent's goal.
#include "route_helpers.h"
#include "routes.h"

#include "common/uuid.h"

#include <regex>

namespace tessiva {

namespace {

constexpr size_t kNameMax = 40;
constexpr size_t kGoalMax = 200;
constexpr size_t kDocMax = 32000;
// Counts the projects above one: a project may have six ancestors, and a seventh is refused in
// apply_fields.
constexpr int kMaxDepth = 6;

void fail(httplib::Response& res, int status, const std::string& error) {
  reply_json(res, status, Json{{"ok", false}, {"error", error}});
}

// Runs of ASCII blanks as one, trimmed.
std::string collapse_blanks(std::string_view text) {
  // A blank is only remembered, and written when the next visible character comes. So "  Big \t
  // plan " becomes "Big plan": the leading run is dropped because `out` is still empty, the
  // trailing one because nothing follows it.
  std::string out;
  bool blank = false;
  for (char c : text) {
    if (c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v') {
      blank = true;
      continue;
    }
    if (blank && !out.empty()) out.push_back(' ');
    blank = false;
    out.push_back(c);
  }
  return out;
}

// Exactly six hex digits after the sign, so "#2563eb" passes and "#fff" doesn't. The text is
// stored as sent, with upper and lower case kept.
bool valid_color(const std::string& text) {
  static const std::regex kColor("^#[0-9a-fA-F]{6}$");
  return std::regex_match(text, kColor);
}

// Works on its own copy of the row, so a caller can still read `doc` from the original afterwards,
// as handle_one does. `has_doc` has to be worked out before the document is erased.
Json listed(Json row) {
  row["has_doc"] = row.contains("doc") && row["doc"].is_string() &&
                   !row["doc"].get<std::string>().empty();
  row.erase("doc");
  row["viewer_can"] = Json{{"edit", true}};
  return row;
}

// The query string wins over the body, and an empty value in either counts as not given. When
// neither names a network, target_network is called without one and decides; it also gets `res`,
// so callers return without replying when there is no result.
std::optional<std::string> network_of(HubContext& ctx, const Principal& who,
                                      const httplib::Request& req, const nlohmann::json* body,
                                      httplib::Response& res) {
  std::optional<std::string> named;
  if (auto q = raw_query_value(req, "network_id"); q && !q->empty()) named = *q;
  if (!named && body && body->contains("network_id") && (*body)["network_id"].is_string()) {
    std::string v = (*body)["network_id"];
    if (!v.empty()) named = v;
  }
  return target_network(ctx, who, named, res);
}

// The project in this network, or none after answering 404.
std::optional<Json> project_in(HubContext& ctx, const std::string& network, const std::string& id,
                               httplib::Response& res) {
  auto found = ctx.store.load()->find_project(id);
  if (!found) {
    reply_internal(res, found.error());
    return std::nullopt;
  }
  // A project of another network gets the same 404 as one that doesn't exist. The null test must
  // stay first, because value() throws on a null.
  if (found->is_null() || found->value("network_id", "") != network) {
    fail(res, 404, "project_not_found");
    return std::nullopt;
  }
  return std::move(*found);
}

// Applies the body's fields to `row`; an error code when one is refused.
std::optional<std::string> apply_fields(const nlohmann::json& body, const Json& siblings,
                                        Json& row) {
  // Fields absent from the body keep their value, which is what lets a PATCH send a single field.
  // `row` is changed field by field, so after an error it may be half updated and must be thrown
  // away; both callers return before storing it.
  const std::string self = row.value("id", "");
  if (body.contains("name")) {
    if (!body["name"].is_string()) return "invalid_project_name";
    std::string name = collapse_blanks(body["name"].get<std::string>());
    // Tabs and line breaks have already become spaces by now, so the control character test
    // catches the others, and a name made of blanks alone is empty.
    if (name.empty() || utf8_length(name) > kNameMax || has_control_characters(name))
      return "invalid_project_name";
    for (const auto& other : siblings) {
      // Skipping the project itself lets it be saved again under its own name, and skipping
      // archived ones frees their names for reuse. The comparison is case-sensitive: "Plan" and
      // "plan" can both exist.
      if (other.value("id", "") == self || other.value("archived", false)) continue;
      if (collapse_blanks(other.value("name", "")) == name) return "project_name_taken";
    }
    row["name"] = name;
  }
  if (body.contains("color")) {
    if (!body["color"].is_string() || !valid_color(body["color"])) return "invalid_project_color";
    row["color"] = body["color"];
  }
  if (body.contains("sort")) {
    if (!body["sort"].is_number()) return "invalid_request";
    row["sort"] = body["sort"];
  }
  if (body.contains("archived")) {
    if (!body["archived"].is_boolean()) return "invalid_request";
    row["archived"] = body["archived"];
  }
  if (body.contains("goal")) {
    if (body["goal"].is_null())
      row["goal"] = nullptr;
    else if (!body["goal"].is_string() || utf8_length(body["goal"].get<std::string>()) > kGoalMax)
      return "invalid_goal";
    else
      row["goal"] = body["goal"];
  }
  if (body.contains("doc")) {
    // Null clears the document to empty text, while a null goal stays null, so `has_doc` is false
    // afterwards. The time below is stamped whenever `doc` is sent, even if the text is the same.
    if (body["doc"].is_null())
      row["doc"] = "";
    else if (!body["doc"].is_string() || utf8_length(body["doc"].get<std::string>()) > kDocMax)
      return "invalid_doc";
    else
      row["doc"] = body["doc"];
    row["doc_updated_at"] = iso_time(now_ms());
  }
  if (body.contains("parent_id")) {
    const auto& parent = body["parent_id"];
    // Null and the empty string both move the project to the top level, with no checks needed.
    if (parent.is_null() || (parent.is_string() && parent.get<std::string>().empty())) {
      row["parent_id"] = nullptr;
    } else {
      if (!parent.is_string()) return "invalid_request";
      std::string at = parent;
      // Maps each project to its parent. Those at the top level get no entry, and that is how the
      // walk below knows where to stop.
      std::map<std::string, std::string> parents;
      bool known = false;
      for (const auto& other : siblings) {
        std::string id = other.value("id", "");
        if (id == at) known = true;
        if (other.contains("parent_id") && other["parent_id"].is_string())
          parents[id] = other["parent_id"];
      }
      if (!known) return "parent_not_found";
      // Walking up from the new parent must never meet this project.
      for (int depth = 0; !at.empty(); ++depth) {
        // With B under A and C under B, moving A under C walks C, B, A and meets the project
        // itself. The depth test also ends the walk should the stored rows already form a loop.
        if (at == self) return "parent_cycle";
        if (depth >= kMaxDepth) return "parent_too_deep";
        auto up = parents.find(at);
        at = up == parents.end() ? "" : up->second;
      }
      row["parent_id"] = parent;
    }
  }
  row["updated_at"] = iso_time(now_ms());
  return std::nullopt;
}

// A taken name is a conflict with another project, hence 409; other refusals are faults in the
// request itself.
int status_of(const std::string& error) { return error == "project_name_taken" ? 409 : 400; }

void handle_list(HubContext& ctx, const httplib::Request& req, httplib::Response& res) {
  auto who = authenticate_user(ctx, req, res);
  if (!who) return;
  auto network = network_of(ctx, *who, req, nullptr, res);
  if (!network) return;
  auto rows = ctx.store.load()->list_projects(*network);
  if (!rows) return reply_internal(res, rows.error());
  Json out = Json::array();
  for (auto& row : *rows) out.push_back(listed(row));
  reply_ok(res, Json{{"projects", out}});
}

void handle_create(HubContext& ctx, const httplib::Request& req, httplib::Response& res) {
  auto who = authenticate_user(ctx, req, res);
  if (!who) return;
  auto body = read_json_body(req, res);
  if (!body) return;
  if (!body->is_object()) return fail(res, 400, "invalid_request");
  auto network = network_of(ctx, *who, req, &*body, res);
  if (!network) return;
  // apply_fields accepts a body without a name, as a PATCH needs, so creation must insist on one
  // here or the empty placeholder below would be stored.
  if (!body->contains("name")) return fail(res, 400, "invalid_project_name");
  auto siblings = ctx.store.load()->list_projects(*network);
  if (!siblings) return reply_internal(res, siblings.error());
  auto id = ravo::random_uuid_v4();
  if (!id) return reply_internal(res, id.error());
  // Defaults that apply_fields then overwrites with what the client sent. It never touches `id`,
  // `network_id` or `created_at`, so a body can't set those. `sort` starts at the number of listed
  // projects: with three of them the new one gets 3.
  Json row{{"id", "prj_" + *id},
           {"network_id", *network},
           {"name", ""},
           {"color", "#2563eb"},
           {"sort", static_cast<int64_t>(siblings->size())},
           {"archived", false},
           {"parent_id", nullptr},
           {"goal", nullptr},
           {"doc", ""},
           {"created_at", iso_time(now_ms())}};
  if (auto error = apply_fields(*body, *siblings, row)) return fail(res, status_of(*error), *error);
  auto stored = ctx.store.load()->insert_project(*network, row);
  if (!stored) return reply_internal(res, stored.error());
  reply_json(res, 201, Json{{"ok", true}, {"project", listed(row)}});
}

void handle_one(HubContext& ctx, const httplib::Request& req, httplib::Response& res) {
  auto who = authenticate_user(ctx, req, res);
  if (!who) return;
  auto segments = raw_segments_after(req, "/api/requirements/projects/");
  // The route pattern also matches deeper paths, so "/api/requirements/projects/a/b" gets here
  // with two segments and is answered as not found.
  if (segments.size() != 1 || segments[0].empty()) return fail(res, 404, "project_not_found");
  std::optional<nlohmann::json> body;
  if (req.method == "PATCH") {
    body = read_json_body(req, res);
    if (!body) return;
    if (!body->is_object()) return fail(res, 400, "invalid_request");
  }
  auto network = network_of(ctx, *who, req, body ? &*body : nullptr, res);
  if (!network) return;
  auto row = project_in(ctx, *network, segments[0], res);
  if (!row) return;
  // A GET skips this block and a PATCH falls out of it, so both end in the same reply, built from
  // the row as it now stands.
  if (req.method == "PATCH") {
    auto siblings = ctx.store.load()->list_projects(*network);
    if (!siblings) return reply_internal(res, siblings.error());
    if (auto error = apply_fields(*body, *siblings, *row))
      return fail(res, status_of(*error), *error);
    auto stored = ctx.store.load()->replace_project(segments[0], *row);
    if (!stored) return reply_internal(res, stored.error());
  }
  Json out = listed(*row);
  out["doc"] = row->value("doc", "");
  if (row->contains("parent_id") && (*row)["parent_id"].is_string()) {
    // The parent's goal is an extra: if the parent can't be loaded the key is left out and the
    // request still succeeds. A parent without a goal gives null.
    auto parent = ctx.store.load()->find_project((*row)["parent_id"]);
    if (parent && parent->is_object()) out["parent_goal"] = parent->value("goal", Json(nullptr));
  }
  reply_ok(res, Json{{"project", out}});
}

}  // namespace

void add_project_routes(httplib::Server& http, HubContext& ctx) {
  http.Get(
      "/api/requirements/projects",
      [&ctx](const httplib::Request& req, httplib::Response& res) { handle_list(ctx, req, res); });
  http.Post("/api/requirements/projects",
            [&ctx](const httplib::Request& req, httplib::Response& res) {
              handle_create(ctx, req, res);
            });
  auto one = [&ctx](const httplib::Request& req, httplib::Response& res) {
    handle_one(ctx, req, res);
  };
  http.Get(R"(/api/requirements/projects/.+)", one);
  http.Patch(R"(/api/requirements/projects/.+)", one);
}

}  // namespace tessiva
