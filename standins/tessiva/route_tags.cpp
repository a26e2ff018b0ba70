// The task board's tag catalog: the registered tags of a network with their
// parents and colours, at most four levels deep, and tag creation. A parent
// that so far only appeared on tasks is registered with its first child.
#include "route_helpers.h"
#include "routes.h"

#include <regex>

namespace tessiva {

namespace {

constexpr size_t kTagMax = 20;
constexpr int kLevels = 4;

void fail(httplib::Response& res, int status, const std::string& error) {
  reply_json(res, status, Json{{"ok", false}, {"error", error}});
}

std::string trim_blanks(std::string_view text) {
  auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; };
  while (!text.empty() && blank(text.front())) text.remove_prefix(1);
  while (!text.empty() && blank(text.back())) text.remove_suffix(1);
  return std::string(text);
}

bool valid_tag(const std::string& name) {
  return !name.empty() && utf8_length(name) <= kTagMax && !has_control_characters(name);
}

std::optional<std::string> network_of(HubContext& ctx, const Principal& who,
                                      const httplib::Request& req, httplib::Response& res) {
  std::optional<std::string> named;
  if (auto q = raw_query_value(req, "network_id"); q && !q->empty()) named = *q;
  return target_network(ctx, who, named, res);
}

struct Catalog {
  std::map<std::string, Json> tags;  // name → stored row
  int depth(const std::string& name) const {
    std::string at = name;
    std::set<std::string> seen;
    int depth = 0;
    while (!at.empty() && !seen.count(at) && depth <= kLevels + 1) {
      seen.insert(at);
      ++depth;
      auto it = tags.find(at);
      at = it == tags.end() || !it->second["parent"].is_string()
               ? ""
               : it->second["parent"].get<std::string>();
    }
    return depth;
  }
};

std::optional<Catalog> load_catalog(HubContext& ctx, const std::string& network,
                                    httplib::Response& res) {
  auto rows = ctx.store.load()->list_tags(network);
  if (!rows) {
    reply_internal(res, rows.error());
    return std::nullopt;
  }
  Catalog catalog;
  for (auto& row : *rows) catalog.tags[row["name"].get<std::string>()] = row;
  return catalog;
}

void handle_catalog(HubContext& ctx, const httplib::Request& req, httplib::Response& res) {
  auto who = authenticate_user(ctx, req, res);
  if (!who) return;
  auto network = network_of(ctx, *who, req, res);
  if (!network) return;
  auto catalog = load_catalog(ctx, *network, res);
  if (!catalog) return;
  Json names = Json::array(), counts = Json::object(), colors = Json::object(),
       parents = Json::object();
  Json nodes = Json::array();
  for (const auto& [name, row] : catalog->tags) {
    names.push_back(name);
    counts[name] = 0;
    if (row["color"].is_string()) colors[name] = row["color"];
    if (row["parent"].is_string()) parents[name] = row["parent"];
    nodes.push_back(Json{{"name", name},
                         {"parent_id", row["parent"]},
                         {"depth", std::min(catalog->depth(name), kLevels)},
                         {"registered", row["registered"]},
                         {"count", 0}});
  }
  reply_ok(res, Json{{"tags", names},
                     {"counts", counts},
                     {"colors", colors},
                     {"can_manage", true},
                     {"parents", parents},
                     {"nodes", nodes}});
}

void handle_create(HubContext& ctx, const httplib::Request& req, httplib::Response& res) {
  auto who = authenticate_user(ctx, req, res);
  if (!who) return;
  auto body = read_json_body(req, res);
  if (!body) return;
  if (!body->is_object() || !body->contains("name") || !(*body)["name"].is_string()) {
    return fail(res, 400, "invalid_tag");
  }
  auto network = network_of(ctx, *who, req, res);
  if (!network) return;
  std::string name = trim_blanks((*body)["name"].get<std::string>());
  if (!valid_tag(name)) return fail(res, 400, "invalid_tag");
  std::optional<std::string> parent;
  if (body->contains("parent_id") && !(*body)["parent_id"].is_null()) {
    if (!(*body)["parent_id"].is_string()) return fail(res, 400, "invalid_tag_parent_id");
    parent = (*body)["parent_id"].get<std::string>();
  }
  auto catalog = load_catalog(ctx, *network, res);
  if (!catalog) return;
  if (catalog->tags.count(name)) return fail(res, 409, "tag_exists");
  int depth = 1;
  if (parent) {
    if (!catalog->tags.count(*parent)) return fail(res, 400, "tag_parent_not_found");
    depth = catalog->depth(*parent) + 1;
    if (depth > kLevels) return fail(res, 400, "tag_depth_exceeded");
  }
  bool parent_registered = false;
  if (parent && !catalog->tags[*parent].value("registered", true)) {
    Json lifted = catalog->tags[*parent];
    lifted["registered"] = true;
    if (auto put = ctx.store.load()->put_tag(*network, lifted); !put)
      return reply_internal(res, put.error());
    parent_registered = true;
  }
  Json tag{{"name", name},
           {"parent", parent ? Json(*parent) : Json(nullptr)},
           {"color", nullptr},
           {"registered", true}};
  if (auto put = ctx.store.load()->put_tag(*network, tag); !put)
    return reply_internal(res, put.error());
  reply_json(res, 201,
             Json{{"ok", true},
                  {"tag", {{"name", name}, {"parent_id", tag["parent"]}, {"depth", depth}}},
                  {"parent_registered", parent_registered}});
}

}  // namespace

void add_tag_routes(httplib::Server& http, HubContext& ctx) {
  http.Get("/api/requirements/tags", [&ctx](const httplib::Request& req, httplib::Response& res) {
    handle_catalog(ctx, req, res);
  });
  http.Post("/api/requirements/tags/create",
            [&ctx](const httplib::Request& req, httplib::Response& res) {
              handle_create(ctx, req, res);
            });
}

}  // namespace tessiva
