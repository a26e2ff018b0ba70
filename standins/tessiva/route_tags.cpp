// The task board's tag catalog: the registered tags of a network with their
// parents and colours, at most four levels deep, joined by the tags its task
// rows carry; the ops that rename, merge, delete, recolour and move tags
// (rewriting the rows), and tag creation. A parent that so far only
// appeared on tasks is registered with its first child.
#include "requirement_store.h"
#include "route_helpers.h"
#include "routes.h"

#include <regex>

namespace tessiva {

namespace {

// Measured with utf8_length, so a name of 20 non-ASCII characters still fits.
constexpr size_t kTagMax = 20;
// A root is level 1, so a tag at level 4 can have no children.
constexpr int kLevels = 4;

void fail(httplib::Response& res, int status, const std::string& error) {
  reply_json(res, status, Json{{"ok", false}, {"error", error}});
}

// Strips spaces, tabs and line breaks at both ends and keeps those inside. Text of blanks alone
// becomes empty, which valid_tag then refuses.
std::string trim_blanks(std::string_view text) {
  auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; };
  while (!text.empty() && blank(text.front())) text.remove_prefix(1);
  while (!text.empty() && blank(text.back())) text.remove_suffix(1);
  return std::string(text);
}

bool valid_tag(const std::string& name) {
  return !name.empty() && utf8_length(name) <= kTagMax && !has_control_characters(name);
}

// The network comes from the query string, never from the body, and an empty value counts as not
// given. On nullopt the caller just returns, as target_network has the response in hand.
std::optional<std::string> network_of(HubContext& ctx, const Principal& who,
                                      const httplib::Request& req, httplib::Response& res) {
  std::optional<std::string> named;
  if (auto q = raw_query_value(req, "network_id"); q && !q->empty()) named = *q;
  return target_network(ctx, who, named, res);
}

// Takes six hex digits after the hash: "#1A2b3C" passes, "#abc" does not. The static regex is
// compiled once, on first use.
bool valid_color(const std::string& text) {
  static const std::regex kColor("^#[0-9a-fA-F]{6}$");
  return std::regex_match(text, kColor);
}

std::string lower(std::string text) {
  // The cast to unsigned char matters: tolower is undefined for negative values, which a plain
  // char can hold.
  for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return text;
}

// The registered tags joined by the tags the live task rows carry, which
// count as unregistered roots until a child or an op registers them.
struct Catalog {
  std::map<std::string, Json> tags;  // name → {name, parent, color, registered}
  // Holds live rows only. A tag without an entry here has a count of zero.
  std::map<std::string, int64_t> counts;
  // Holds every row the store returned, deleted and archived ones too, so users of it must filter
  // for themselves.
  std::vector<StoredRequirement> rows;

  // Gives nullopt both for an unknown name and for a root.
  std::optional<std::string> parent_of(const std::string& name) const {
    auto it = tags.find(name);
    if (it == tags.end() || !it->second["parent"].is_string()) return std::nullopt;
    return it->second["parent"].get<std::string>();
  }
  // Counts `name` itself, so a root gives 1. The `seen` set ends a loop of parents, and the count
  // stops at kLevels + 2, which is enough to show that a chain is too deep.
  int depth(const std::string& name) const {
    std::optional<std::string> at = name;
    std::set<std::string> seen;
    int depth = 0;
    while (at && !seen.count(*at) && depth <= kLevels + 1) {
      seen.insert(*at);
      ++depth;
      at = parent_of(*at);
    }
    return depth;
  }
  // Levels of the subtree below `name`, itself counted.
  int height(const std::string& name, int guard = 0) const {
    // A leaf has height 1; with a > b > c, c gives 1, b gives 2 and a gives 3. Children are not
    // indexed, so each level scans all tags. The guard stops the recursion if parents form a loop.
    int most = 1;
    if (guard > kLevels + 1) return most;
    for (const auto& [child, row] : tags) {
      if (row["parent"].is_string() && row["parent"] == name && child != name) {
        most = std::max(most, 1 + height(child, guard + 1));
      }
    }
    return most;
  }
};

// Decides only what is counted. Archived rows still supply tag names to the catalog and are still
// rewritten by the ops.
bool live(const StoredRequirement& r) { return !r.deleted_at_ms && !r.archived; }

// Tolerates rows of any shape: a missing or non-array `tags` gives an empty list, and entries that
// are not strings are skipped.
std::vector<std::string> tags_of(const Json& row) {
  std::vector<std::string> out;
  if (!row.contains("tags") || !row["tags"].is_array()) return out;
  for (const auto& t : row["tags"]) {
    if (t.is_string()) out.push_back(t.get<std::string>());
  }
  return out;
}

// Takes a fresh snapshot for each request. On nullopt the error reply has already been written.
std::optional<Catalog> load_catalog(HubContext& ctx, const std::string& network,
                                    httplib::Response& res) {
  auto registered = ctx.store.load()->list_tags(network);
  if (!registered) {
    reply_internal(res, registered.error());
    return std::nullopt;
  }
  RequirementStore store(ctx.store.load()->database());
  auto rows = store.rows(network);
  if (!rows) {
    reply_internal(res, rows.error());
    return std::nullopt;
  }
  Catalog catalog;
  // Registered tags go in first, so a tag found on a row below cannot replace an entry that has a
  // parent or colour.
  for (auto& row : *registered) catalog.tags[row["name"].get<std::string>()] = row;
  for (auto& r : *rows) {
    if (r.deleted_at_ms) continue;
    for (const auto& tag : tags_of(r.row)) {
      // A tag carried only by archived rows enters the catalog with no count, and so is listed
      // with 0.
      if (live(r)) ++catalog.counts[tag];
      if (!catalog.tags.count(tag)) {
        catalog.tags[tag] =
            Json{{"name", tag}, {"parent", nullptr}, {"color", nullptr}, {"registered", false}};
      }
    }
  }
  // Moved only now because the loop above still reads the rows.
  catalog.rows = std::move(*rows);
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
    int64_t n = catalog->counts.count(name) ? catalog->counts.at(name) : 0;
    counts[name] = n;
    // `colors` and `parents` name only the tags that have one, while `nodes` lists every tag, with
    // a null parent for a root.
    if (row["color"].is_string()) colors[name] = row["color"];
    if (row["parent"].is_string()) parents[name] = row["parent"];
    nodes.push_back(Json{{"name", name},
                         {"parent_id", row["parent"]},
                         {"depth", std::min(catalog->depth(name), kLevels)},
                         {"registered", row["registered"]},
                         {"count", n}});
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
  // The catalog also holds tags that only appear on tasks, so creating one of those answers 409 as
  // well.
  if (catalog->tags.count(name)) return fail(res, 409, "tag_exists");
  int depth = 1;
  if (parent) {
    if (!catalog->tags.count(*parent)) return fail(res, 400, "tag_parent_not_found");
    // A parent at level 3 puts the new tag at level 4, which passes; a parent at level 4 would
    // give 5 and is refused.
    depth = catalog->depth(*parent) + 1;
    if (depth > kLevels) return fail(res, 400, "tag_depth_exceeded");
  }
  bool parent_registered = false;
  // An entry without the flag counts as registered and is not written again. The parent is saved
  // before the child, so the child never refers to an unregistered one.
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

constexpr size_t kMaxMergeSources = 50;

// A node id takes precedence: a principal that has one is recorded as the node, even though it
// also has a user id.
Json actor_of(const Principal& who) {
  if (who.node_id) return Json{{"kind", "node"}, {"id", *who.node_id}};
  return Json{{"kind", "user"}, {"id", who.user_id}};
}

// Rewrites every live-or-archived row carrying a source: sources become the
// target (or go, without one), duplicates collapse. Returns the rows changed.
std::optional<int64_t> rewrite_rows(HubContext& ctx, const Catalog& catalog,
                                    const std::set<std::string>& sources,
                                    const std::optional<std::string>& target, const Json& actor,
                                    httplib::Response& res) {
  RequirementStore store(ctx.store.load()->database());
  int64_t affected = 0;
  for (const auto& r : catalog.rows) {
    // Archived rows pass this test on purpose of the op: a tag that is removed or renamed must not
    // linger on them.
    if (r.deleted_at_ms) continue;
    auto tags = tags_of(r.row);
    bool hit = false;
    Json next = Json::array();
    std::set<std::string> kept;
    for (const auto& tag : tags) {
      // Becomes empty when the tag is a source and there is no target, which drops the tag.
      std::optional<std::string> now = tag;
      if (sources.count(tag)) {
        hit = true;
        now = target;
      }
      // The first occurrence keeps its place. Merging a into c turns [a, b, c] into [c, b].
      if (now && !kept.count(*now)) {
        kept.insert(*now);
        next.push_back(*now);
      }
    }
    // Rows without a source are neither saved nor counted, so their `updated_by` stays as it was.
    if (!hit) continue;
    Json row = r.row;
    row["tags"] = next;
    row["updated_by"] = actor;
    auto saved = store.save(r.id, row);
    if (!saved) {
      reply_internal(res, saved.error());
      return std::nullopt;
    }
    ++affected;
  }
  return affected;
}

// Rename, merge and delete rewrite the task rows first and the registered tags after. Colour and
// reparent change a single entry and share the put at the end.
void handle_ops(HubContext& ctx, const httplib::Request& req, httplib::Response& res) {
  auto who = authenticate_user(ctx, req, res);
  if (!who) return;
  auto body = read_json_body(req, res);
  if (!body) return;
  if (!body->is_object() || !body->contains("op") || !(*body)["op"].is_string()) {
    return fail(res, 400, "invalid_tag_op");
  }
  auto network = network_of(ctx, *who, req, res);
  if (!network) return;
  auto catalog = load_catalog(ctx, *network, res);
  if (!catalog) return;
  const std::string op = (*body)["op"];
  // Missing and wrongly typed values look alike here, and each op picks its own error for them.
  auto text = [&](const char* key) -> std::optional<std::string> {
    if (!body->contains(key) || !(*body)[key].is_string()) return std::nullopt;
    return (*body)[key].get<std::string>();
  };
  auto& hub = *ctx.store.load();
  Json actor = actor_of(*who);

  if (op == "rename" || op == "merge") {
    // The set folds repeated names and sorts them, so "first source" further down means first by
    // name, not first in the request.
    std::set<std::string> sources;
    // Rename is a merge with one source, so renaming to a tag that exists joins the two.
    if (op == "rename") {
      if (auto from = text("from")) sources.insert(*from);
    } else if (body->contains("from") && (*body)["from"].is_array()) {
      for (const auto& f : (*body)["from"]) {
        if (f.is_string()) sources.insert(f.get<std::string>());
      }
    }
    auto raw_to = text("to");
    if (!raw_to) return fail(res, 400, "invalid_tag");
    std::string to = trim_blanks(*raw_to);
    if (!valid_tag(to)) return fail(res, 400, "invalid_tag");
    // The target may be among the sources and is simply left out: merging a and b into b handles
    // only a. If nothing remains, as when a tag is renamed to itself, the answer is same_tag.
    sources.erase(to);
    if (sources.empty()) return fail(res, 400, "same_tag");
    // Checked after repeats and the target are gone, so exactly 50 distinct sources still pass.
    if (sources.size() > kMaxMergeSources) return fail(res, 400, "invalid_tag_op");
    // All sources are looked up before the first row is written, so one unknown name leaves
    // everything unchanged.
    for (const auto& s : sources) {
      if (!catalog->tags.count(s)) return fail(res, 404, "tag_not_found");
    }
    auto affected = rewrite_rows(ctx, *catalog, sources, to, actor, res);
    if (!affected) return;
    // The target keeps its own entry; a new one takes the first source's.
    Json target = catalog->tags.count(to) ? catalog->tags[to] : catalog->tags[*sources.begin()];
    // Needed when the entry was copied from a source, which still bears the old name.
    target["name"] = to;
    target["registered"] = true;
    // A colour the target already has wins. Otherwise it takes the first one found among the
    // sources, in name order.
    if (target["color"].is_null()) {
      for (const auto& s : sources) {
        if (catalog->tags[s]["color"].is_string()) {
          target["color"] = catalog->tags[s]["color"];
          break;
        }
      }
    }
    // The sources are about to be removed, so a parent among them would dangle. With web under ui,
    // merging ui into web makes web a root.
    if (target["parent"].is_string() && sources.count(target["parent"].get<std::string>()))
      target["parent"] = nullptr;
    // Saved before the loop below, so the target exists by the time children are moved under it.
    if (auto put = hub.put_tag(*network, target); !put) return reply_internal(res, put.error());
    // One pass over the snapshot removes the sources and hangs their children under the target.
    // The target itself is skipped, since its parent was settled above and it must not become its
    // own.
    for (auto& [name, row] : catalog->tags) {
      if (sources.count(name)) {
        if (auto gone = hub.remove_tag(*network, name); !gone)
          return reply_internal(res, gone.error());
      } else if (row["parent"].is_string() && sources.count(row["parent"].get<std::string>()) &&
                 name != to) {
        Json moved = row;
        moved["parent"] = to;
        if (auto put = hub.put_tag(*network, moved); !put) return reply_internal(res, put.error());
      }
    }
    return reply_ok(res, Json{{"affected", *affected}});
  }

  if (op == "delete") {
    auto tag = text("tag");
    if (!tag || !catalog->tags.count(*tag)) return fail(res, 404, "tag_not_found");
    // Without a target the tag is dropped from the rows and nothing takes its place.
    auto affected = rewrite_rows(ctx, *catalog, {*tag}, std::nullopt, actor, res);
    if (!affected) return;
    if (auto gone = hub.remove_tag(*network, *tag); !gone) return reply_internal(res, gone.error());
    for (auto& [name, row] : catalog->tags) {
      // Only direct children become roots. Deleting a from a > b > c leaves b as a root with c
      // still under it.
      if (row["parent"].is_string() && row["parent"] == *tag && row.value("registered", false)) {
        Json lifted = row;
        lifted["parent"] = nullptr;
        if (auto put = hub.put_tag(*network, lifted); !put) return reply_internal(res, put.error());
      }
    }
    return reply_ok(res, Json{{"affected", *affected}});
  }

  // An op with an unknown name gets this far too: it answers 404 if the tag is missing, and
  // invalid_tag_op only if the tag exists.
  auto tag = text("tag");
  if (!tag || !catalog->tags.count(*tag)) return fail(res, 404, "tag_not_found");
  Json entry = catalog->tags[*tag];
  // Either op registers a tag that so far only appeared on tasks.
  entry["registered"] = true;
  if (op == "color") {
    // A missing key is an error, while an explicit null clears the colour. A valid colour is
    // stored in lower case, "#FFAA00" as "#ffaa00".
    if (!body->contains("color")) return fail(res, 400, "invalid_tag_color");
    const auto& color = (*body)["color"];
    if (color.is_null())
      entry["color"] = nullptr;
    else if (color.is_string() && valid_color(color.get<std::string>()))
      entry["color"] = lower(color.get<std::string>());
    else
      return fail(res, 400, "invalid_tag_color");
  } else if (op == "reparent") {
    if (!body->contains("parent")) return fail(res, 400, "invalid_tag_op");
    const auto& parent = (*body)["parent"];
    if (parent.is_null()) {
      entry["parent"] = nullptr;
    } else {
      if (!parent.is_string() || !catalog->tags.count(parent.get<std::string>()))
        return fail(res, 404, "tag_not_found");
      // Walks up from the new parent. Meeting the tag itself means the move would close a loop,
      // and starting at the parent also catches a tag moved under itself. The step limit ends the
      // walk if the stored parents already loop.
      std::optional<std::string> at = parent.get<std::string>();
      for (int steps = 0; at; ++steps) {
        if (*at == *tag || steps > kLevels + 1) return fail(res, 400, "tag_cycle");
        at = catalog->parent_of(*at);
      }
      // The whole subtree moves along. Under a parent at level 2, a tag of height 2 reaches level
      // 4 and passes, while one of height 3 would reach 5.
      if (catalog->depth(parent.get<std::string>()) + catalog->height(*tag) > kLevels) {
        return fail(res, 400, "tag_too_deep");
      }
      entry["parent"] = parent;
    }
  } else {
    return fail(res, 400, "invalid_tag_op");
  }
  if (auto put = hub.put_tag(*network, entry); !put) return reply_internal(res, put.error());
  // `affected` counts rewritten task rows, and these two ops rewrite none.
  reply_ok(res, Json{{"affected", 0}});
}

}  // namespace

void add_tag_routes(httplib::Server& http, HubContext& ctx) {
  http.Get("/api/requirements/tags", [&ctx](const httplib::Request& req, httplib::Response& res) {
    handle_catalog(ctx, req, res);
  });
  http.Post(
      "/api/requirements/tags/ops",
      [&ctx](const httplib::Request& req, httplib::Response& res) { handle_ops(ctx, req, res); });
  http.Post("/api/requirements/tags/create",
            [&ctx](const httplib::Request& req, httplib::Response& res) {
              handle_create(ctx, req, res);
            });
}

}  // namespace tessiva
