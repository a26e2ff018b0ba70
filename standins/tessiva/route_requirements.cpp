// The task board: list (full, summary, changes since a time, search, the
// archived set), one task, create, patch, checklist items and
// the network's assignable people. Test routes change a row as another
// actor would and create many rows at once.
#include "requirement_department_filter.h"
#include "requirement_store.h"
#include "route_helpers.h"
#include "routes.h"

#include "common/uuid.h"

#include <algorithm>
#include <charconv>
#include <functional>
#include <map>
#include <set>

namespace tessiva {

namespace {

// Serves the task board over HTTP, from one row to a network's whole list. A handler
// authenticates, settles which network or task the caller may see, works on rows from the store
// and answers in JSON; when a helper that takes the response yields nothing, it has already
// answered and the handler just returns. Create and patch run the body through apply_fields on a
// working row, which is stored only if no field is refused. Task replies go through present, which
// shapes a copy for the client, except that the merge test route returns the stored row as it is.
const std::vector<std::string> kDefaultCapabilities = {
    "list_summary", "changes",  "search",          "archived",        "tags",
    "tag_ops",      "tag_tree", "due_datetime",    "start_date",      "sub_requirements",
    "stats",        "events",   "requirement_seq", "priority_lowest", "column_abandoned"};
// Matching against these sets is exact, so "High" is refused as a priority although "high" passes.
const std::set<std::string> kPriorities = {"high", "normal", "low", "lowest"};
const std::set<std::string> kColumnNames = {"pool", "doing", "done", "abandoned"};
// Default page size of the plain list, and both default and ceiling for the changes feed.
constexpr int64_t kListCap = 500;
// Levels in a task tree, the root counted as level 1: a root with four generations below it is
// full.
constexpr size_t kMaxDepth = 5;
// An id that handle_patch answers before any lookup, so a client can test how the hub treats an
// empty patch without touching a task.
constexpr const char* kProbeId = "__capability_probe__";

void fail(httplib::Response& res, int status, const std::string& error,
          const std::string& message) {
  reply_json(res, status, Json{{"ok", false}, {"error", error}, {"message", message}});
}

// The knob's JSON text replaces the default list as a whole, it is not merged with it. Parsing is
// told not to throw.
Json capabilities(const HubContext& ctx) {
  if (ctx.settings.knobs.req_capabilities) {
    return Json::parse(*ctx.settings.knobs.req_capabilities, nullptr, false);
  }
  return Json(kDefaultCapabilities);
}

// A caller with a node id is recorded as that node, even though a user id is at hand too;
// otherwise the user is the actor. The result has the same kind and id shape that check_person
// accepts.
Json actor_of(const Principal& who) {
  if (who.node_id) return Json{{"kind", "node"}, {"id", *who.node_id}};
  return Json{{"kind", "user"}, {"id", who.user_id}};
}

// An empty network_id counts as not given, so "?network_id=" and no parameter at all take the same
// path through target_network.
std::optional<std::string> network_of(HubContext& ctx, const Principal& who,
                                      const httplib::Request& req, httplib::Response& res) {
  auto wanted = raw_query_value(req, "network_id");
  std::optional<std::string> named;
  if (wanted && !wanted->empty()) named = *wanted;
  return target_network(ctx, who, named, res);
}

int64_t query_count(const httplib::Request& req, std::string_view name, int64_t fallback,
                    int64_t max) {
  auto text = raw_query_value(req, name);
  if (!text) return fallback;
  // from_chars leaves v untouched when no number can be read or it overflows, so bad text gives
  // the fallback. Leading digits are enough: "12abc" reads as 12. The clamp then turns -5 into 0
  // and, with a max of 1000, 9999 into 1000.
  int64_t v = fallback;
  std::from_chars(text->data(), text->data() + text->size(), v);
  return std::clamp<int64_t>(v, 0, max);
}

bool query_flag(const httplib::Request& req, std::string_view name) {
  auto v = raw_query_value(req, name);
  return v && (*v == "1" || *v == "true");
}

std::string lower(std::string s) {
  // The cast to unsigned char is needed because tolower is undefined for negative values, which
  // bytes of UTF-8 text can be where char is signed. Letters are folded byte by byte, so search
  // ignores case for ASCII but not for accented letters.
  for (auto& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

// The row as the caller sees it: the abandoned column only for a client
// that says it knows it, the summary view without the long fields, the
// parent's counts from its live subtasks.
Json present(const HubContext& ctx, const StoredRequirement& stored, bool accept_abandoned,
             bool summary, const std::map<std::string, std::pair<int64_t, int64_t>>& children) {
  // Work on a copy: the erasing and renaming below must not reach the row that the caller may
  // still compare or save.
  Json row = stored.row;
  // A client that did not announce the column sees "done" instead, so it is not handed a column
  // name it does not know. The stored value stays "abandoned".
  if (row.value("column", "") == "abandoned" && !accept_abandoned) row["column"] = "done";
  if (summary) {
    // Taken before the erase below, since afterwards nothing would tell whether a description
    // existed. The checklist is counted first for the same reason.
    row["has_description"] = !row.value("description", "").empty();
    int64_t total = 0, done = 0;
    if (row.contains("checklist") && row["checklist"].is_array()) {
      for (auto& item : row["checklist"]) {
        ++total;
        if (item.value("done", false)) ++done;
      }
    }
    row["checklist_count"] = Json{{"total", total}, {"done", done}};
    row.erase("description");
    row.erase("checklist");
  }
  // A task without counted subtasks gets no "children" key at all, rather than zeros.
  auto counts = children.find(stored.id);
  if (counts != children.end()) {
    row["children"] = Json{{"total", counts->second.first}, {"done", counts->second.second}};
  }
  // Legacy mode hides these fields in replies only, in both views; create and patch still accept
  // and store them.
  if (ctx.settings.knobs.req_legacy) {
    for (const char* key : {"owner", "participants", "agent_owner", "issues", "tags"})
      row.erase(key);
  }
  if (stored.archived) row["archived"] = true;
  return row;
}

// Maps a parent's id to its subtasks as total and done. Direct subtasks count, not deeper ones.
// With subtasks in "done", "doing" and "abandoned" the parent gets total 2 and done 1, because an
// abandoned one leaves both numbers. Deleted and archived rows are left out too.
std::map<std::string, std::pair<int64_t, int64_t>> child_counts(
    const std::vector<StoredRequirement>& rows) {
  std::map<std::string, std::pair<int64_t, int64_t>> out;
  for (const auto& r : rows) {
    if (r.deleted_at_ms || r.archived) continue;
    // parent_id may be null, missing or, after a test merge, some other type; testing for a string
    // first keeps get from throwing.
    auto parent = r.row.value("parent_id", Json()).is_string()
                      ? r.row["parent_id"].get<std::string>()
                      : std::string();
    std::string column = r.row.value("column", "pool");
    if (parent.empty() || column == "abandoned") continue;
    auto& c = out[parent];
    ++c.first;
    if (column == "done") ++c.second;
  }
  return out;
}

// A plain substring test on the lowered header, so "Pool, Abandoned" matches, and so would any
// longer word that contains it. A missing header reads as empty text and does not match.
bool accepts_abandoned(const httplib::Request& req) {
  return lower(req.get_header_value("X-Ravo-Accept-Columns")).find("abandoned") !=
         std::string::npos;
}

void handle_list(HubContext& ctx, const httplib::Request& req, httplib::Response& res) {
  auto who = authenticate(ctx, req, res);
  if (!who) return;
  auto network = network_of(ctx, *who, req, res);
  if (!network) return;
  // Taken before the rows are read. A client that sends it back as updated_since then asks again
  // about anything written during the read; a time taken afterwards could skip such a change.
  std::string server_time = iso_time(now_ms());
  RequirementStore store(ctx.store.load()->database());
  auto all = store.rows(*network);
  if (!all) return reply_internal(res, all.error());
  // Counted over all rows of the network, before filters and paging, so a parent's numbers do not
  // depend on which subtasks the page shows.
  auto children = child_counts(*all);
  bool summary = raw_query_value(req, "view") == std::optional<std::string>("summary");
  bool abandoned = accepts_abandoned(req);
  Json body{{"ok", true}, {"capabilities", capabilities(ctx)}};

  // The changes feed has its own reply and ends here: the search, archive, department and cursor
  // parameters are not looked at. Archived rows are included, so a client learns that a task was
  // archived.
  if (query_flag(req, "changes")) {
    auto since_text = raw_query_value(req, "updated_since");
    auto since = since_text ? parse_iso_ms(*since_text) : std::nullopt;
    // A missing time and an unreadable one get the same refusal, since both leave since empty.
    if (!since) return fail(res, 400, "invalid_since", "updated_since must be an ISO time");
    int64_t limit = query_count(req, "limit", kListCap, kListCap);
    std::vector<const StoredRequirement*> hits;
    Json deleted = Json::array();
    for (const auto& r : *all) {
      if (r.deleted_at_ms) {
        // Both comparisons include the given moment itself, so a row changed in that very
        // millisecond is sent again rather than lost. Deleted tasks go out as bare ids, outside
        // the limit.
        if (*r.deleted_at_ms >= *since) deleted.push_back(r.id);
      } else if (r.updated_at_ms >= *since) {
        hits.push_back(&r);
      }
    }
    // Oldest change first, so when the limit cuts the list the newest changes are the ones left
    // over, and the time of the last row sent marks how far the client has come.
    std::sort(hits.begin(), hits.end(),
              [](auto* a, auto* b) { return a->updated_at_ms < b->updated_at_ms; });
    Json rows = Json::array();
    for (size_t i = 0; i < hits.size() && static_cast<int64_t>(i) < limit; ++i) {
      // Summary rows are used here whatever the view parameter says.
      rows.push_back(present(ctx, *hits[i], abandoned, true, children));
    }
    body["requirements"] = rows;
    body["deleted"] = deleted;
    body["server_time"] = server_time;
    // With 620 hits and a limit of 500 this is true. There is no cursor in this reply; the caller
    // continues by time.
    body["has_more"] = static_cast<int64_t>(hits.size()) > limit;
    return reply_json(res, 200, body);
  }

  auto q = raw_query_value(req, "q");
  auto seq_text = raw_query_value(req, "seq");
  bool archived_only = query_flag(req, "archived");
  // An empty q is no search, but a seq parameter is one even when its text is empty or no number;
  // seq then stays 0.
  bool search = (q && !q->empty()) || seq_text;
  bool include_archived = search && query_flag(req, "include_archived");
  int64_t seq = 0;
  if (seq_text) std::from_chars(seq_text->data(), seq_text->data() + seq_text->size(), seq);
  std::string needle = q ? lower(*q) : "";
  std::optional<DepartmentFilter> department;
  // Three outcomes: a failed load is an internal error, a load without a department is a 404, and
  // otherwise the filter joins the others below. An empty id means no filter.
  if (auto wanted = raw_query_value(req, "department_id"); wanted && !wanted->empty()) {
    auto loaded = DepartmentFilter::load(*ctx.store.load(), *network, *wanted);
    if (!loaded) return reply_internal(res, loaded.error());
    if (!*loaded) return fail(res, 404, "department_not_found", "no such department");
    department = std::move(*loaded);
  }
  std::vector<const StoredRequirement*> hits;
  // Walks the store's order backwards, so the last row it returned comes first. The cursor counts
  // positions in this order.
  for (auto it = all->rbegin(); it != all->rend(); ++it) {
    const auto& r = *it;
    if (r.deleted_at_ms) continue;
    // The archived flag wins over include_archived: with it the list holds archived rows alone.
    // Without it archived rows are skipped unless a search asked to include them.
    if (archived_only ? !r.archived : (r.archived && !include_archived)) continue;
    if (department && !department->matches(r.row)) continue;
    if (search) {
      // Number and text are alternatives: q=login&seq=12 finds task 12 as well as tasks whose name
      // or description contains "login". The other filters still apply to both.
      bool match = seq_text && r.seq == seq;
      if (!needle.empty()) {
        match = match || lower(r.row.value("name", "")).find(needle) != std::string::npos ||
                lower(r.row.value("description", "")).find(needle) != std::string::npos;
      }
      if (!match) continue;
    }
    hits.push_back(&r);
  }
  // The cursor is an offset into the filtered list, so the next request has to repeat the same
  // filters. With 1200 hits and the default limit, pages start at 0, 500 and 1000; the third has
  // no next_cursor.
  int64_t offset = query_count(req, "cursor", 0, INT64_MAX);
  // A search gives at most 200 rows, which is also its default; a plain list gives 500 unless
  // asked, and up to 1000.
  int64_t limit = query_count(req, "limit", search ? 200 : kListCap, search ? 200 : 1000);
  if (!raw_query_value(req, "limit") && !search) limit = kListCap;
  Json rows = Json::array();
  for (int64_t i = offset; i < static_cast<int64_t>(hits.size()) && i < offset + limit; ++i) {
    rows.push_back(present(ctx, *hits[i], abandoned, summary, children));
  }
  bool more = static_cast<int64_t>(hits.size()) > offset + limit;
  body["requirements"] = rows;
  body["has_more"] = more;
  if (more) body["next_cursor"] = std::to_string(offset + limit);
  reply_json(res, 200, body);
}

// The task named by the path, in a network the caller sees; none after
// answering 404 or 403.
std::optional<StoredRequirement> target(HubContext& ctx, const Principal& who,
                                        const std::string& id, httplib::Response& res) {
  RequirementStore store(ctx.store.load()->database());
  auto found = store.find(id);
  if (!found) {
    reply_internal(res, found.error());
    return std::nullopt;
  }
  // On failure visible_networks has been given the response to answer with, so nothing more is
  // written here.
  auto networks = visible_networks(ctx, who, res);
  if (!networks) return std::nullopt;
  // Unknown, deleted and out-of-sight tasks get the same 404, so the reply does not tell a caller
  // that a task exists in a network they cannot see.
  if (!*found || (*found)->deleted_at_ms || !contains(*networks, (*found)->network_id)) {
    fail(res, 404, "requirement_not_found", "no such requirement");
    return std::nullopt;
  }
  return std::move(**found);
}

// Reads the network's rows again, so after a write the subtask counts include it. If that read
// fails the task is still returned, just without counts, because the change itself has already
// been stored.
Json present_one(HubContext& ctx, const StoredRequirement& stored, const httplib::Request& req) {
  RequirementStore store(ctx.store.load()->database());
  auto all = store.rows(stored.network_id);
  auto children = all ? child_counts(*all) : std::map<std::string, std::pair<int64_t, int64_t>>();
  return present(ctx, stored, accepts_abandoned(req), false, children);
}

void handle_get(HubContext& ctx, const httplib::Request& req, httplib::Response& res) {
  auto who = authenticate(ctx, req, res);
  if (!who) return;
  auto segments = raw_segments_after(req, "/api/requirements/");
  // Anything but exactly one path segment is treated as an unknown task.
  if (segments.size() != 1) return fail(res, 404, "requirement_not_found", "no such requirement");
  auto stored = target(ctx, *who, segments[0], res);
  if (!stored) return;
  reply_ok(res, Json{{"requirement", present_one(ctx, *stored, req)}});
}

// Field checks shared by create and patch; the error code, or empty.
std::string check_person(const nlohmann::json& v) {
  // Null is accepted because it is how a client clears an owner or agent owner. Callers that need
  // a real person must test for null themselves, as the participants check does.
  if (v.is_null()) return "";
  if (!v.is_object() || !v.contains("kind") || !v.contains("id") || !v["id"].is_string() ||
      v["id"].get<std::string>().empty() || (v["kind"] != "user" && v["kind"] != "node")) {
    return "invalid_person";
  }
  return "";
}

// An empty array passes and clears the tags. One bad tag refuses the whole list; nothing is
// trimmed or dropped.
std::string check_tags(const nlohmann::json& v) {
  if (!v.is_array() || v.size() > 10) return "invalid_tags";
  for (auto& t : v) {
    if (!t.is_string()) return "invalid_tags";
    auto s = t.get<std::string>();
    size_t n = utf8_length(s);
    if (n < 1 || n > 20 || has_control_characters(s)) return "invalid_tags";
  }
  return "";
}

// An entry is either a string or an object with a string "url"; other keys in the object are left
// alone.
std::string check_issues(const nlohmann::json& v) {
  if (!v.is_array() || v.size() > 8) return "invalid_issues";
  for (auto& i : v) {
    bool ok = i.is_string() || (i.is_object() && i.contains("url") && i["url"].is_string());
    if (!ok) return "invalid_issues";
  }
  return "";
}

// Two kinds of failure are kept apart: valid turns false when the client's list is wrong, while an
// error result means no random id could be made. The caller must look at valid before using the
// list, which may be half filled.
ravo::Result<Json> checklist_with_ids(const nlohmann::json& v, bool& valid) {
  valid = v.is_array() && v.size() <= 100;
  Json out = Json::array();
  if (!valid) return out;
  for (auto& item : v) {
    if (!item.is_object() || !item.contains("text") || !item["text"].is_string()) {
      valid = false;
      return out;
    }
    auto text = item["text"].get<std::string>();
    size_t n = utf8_length(text);
    if (n < 1 || n > 500) {
      valid = false;
      return out;
    }
    // An id sent by the client is kept, so items keep their identity when the whole list is sent
    // back in a patch. A missing, empty or non-string id gets a new one.
    std::string id = item.contains("id") && item["id"].is_string() ? item["id"].get<std::string>()
                                                                   : std::string();
    if (id.empty()) {
      auto uuid = TRY(ravo::random_uuid_v4());
      // Without its hyphens a UUID is 32 hex digits; the first 16 follow "ck_", which makes an id
      // of 19 characters.
      uuid.erase(std::remove(uuid.begin(), uuid.end(), '-'), uuid.end());
      id = "ck_" + uuid.substr(0, 16);
    }
    // Only id, text and done are copied, so other keys in a sent item are dropped.
    out.push_back(Json{{"id", id}, {"text", text}, {"done", item.value("done", false) == true}});
  }
  return out;
}

// Keys outside this set are skipped without an error. That lets network_id and client_id sit in a
// create body, and keeps a client from setting created_by or last_event.
const std::set<std::string> kPatchFields = {
    "name",   "priority",    "due",          "start",       "column",    "archived",
    "owner",  "agent_owner", "participants", "description", "checklist", "tags",
    "issues", "project_id",  "parent_id",    "assignee"};

// Applies `body`'s fields to `row`; the error code, or empty. `changed`
// lists the fields whose value differs.
ravo::Result<std::string> apply_fields(const nlohmann::json& body, Json& row,
                                       const std::vector<StoredRequirement>& network_rows,
                                       const std::string& self_id,
                                       std::vector<std::string>& changed) {
  // The comparison must come before the assignment, which overwrites the old value. Sending "high"
  // for a task that is already "high" adds nothing to changed, so no event is logged for it.
  auto set = [&](const std::string& key, Json value) {
    if (!row.contains(key) || row[key] != value) changed.push_back(key);
    row[key] = std::move(value);
  };
  // Stops at the first bad field, with earlier ones already written to row. Callers pass a copy
  // and drop it on an error code. The items come in key order, so "column" is handled before
  // "name" however the client wrote them.
  for (auto& [key, value] : body.items()) {
    if (!kPatchFields.count(key)) continue;
    if (key == "name") {
      if (!value.is_string()) return std::string("invalid_name");
      std::string name = value.get<std::string>();
      auto b = name.find_first_not_of(" \t\r\n");
      if (b == std::string::npos) return std::string("invalid_name");
      // Trims both ends: for "  Fix  " b is 2 and the last kept character is at 4, so 3 characters
      // remain. An all-blank name was refused above, so both searches find something.
      name = name.substr(b, name.find_last_not_of(" \t\r\n") - b + 1);
      set(key, name);
    } else if (key == "priority") {
      if (!value.is_string() || !kPriorities.count(value.get<std::string>()))
        return std::string("invalid_priority");
      set(key, value.get<std::string>());
    } else if (key == "column") {
      if (!value.is_string() || !kColumnNames.count(value.get<std::string>()))
        return std::string("invalid_column");
      set(key, value.get<std::string>());
    } else if (key == "due" || key == "start" || key == "assignee") {
      if (!value.is_string()) return std::string("invalid_" + key);
      set(key, value.get<std::string>());
    } else if (key == "archived") {
      if (!value.is_boolean()) return std::string("invalid_archived");
      set(key, value.get<bool>());
    } else if (key == "owner") {
      auto bad = check_person(value);
      if (!bad.empty()) return bad;
      // The object test comes first because null has passed check_person and has no "kind" to look
      // up.
      if (value.is_object() && value["kind"] == "node") return std::string("owner_must_be_human");
      set(key, Json::parse(value.dump()));
    } else if (key == "agent_owner") {
      auto bad = check_person(value);
      if (!bad.empty()) return bad;
      if (value.is_object() && value["kind"] != "node")
        return std::string("agent_owner_must_be_agent");
      set(key, Json::parse(value.dump()));
    } else if (key == "participants") {
      if (!value.is_array()) return std::string("invalid_person");
      for (auto& p : value) {
        // check_person lets null through, which would leave an empty place in the list, so null is
        // refused separately.
        if (p.is_null() || !check_person(p).empty()) return std::string("invalid_person");
      }
      set(key, Json::parse(value.dump()));
    } else if (key == "description") {
      if (!value.is_string() || utf8_length(value.get<std::string>()) > 20000)
        return std::string("invalid_description");
      set(key, value.get<std::string>());
    } else if (key == "checklist") {
      bool valid = false;
      Json items = TRY(checklist_with_ids(value, valid));
      if (!valid) return std::string("invalid_checklist");
      set(key, items);
    } else if (key == "tags") {
      auto bad = check_tags(value);
      if (!bad.empty()) return bad;
      set(key, Json::parse(value.dump()));
    } else if (key == "issues") {
      auto bad = check_issues(value);
      if (!bad.empty()) return bad;
      set(key, Json::parse(value.dump()));
    } else if (key == "project_id") {
      if (!value.is_null() && !value.is_string()) return std::string("project_not_in_network");
      set(key, Json::parse(value.dump()));
    } else if (key == "parent_id") {
      // Null and an empty string both detach the task from its parent, and both are stored as
      // null.
      if (value.is_null() || (value.is_string() && value.get<std::string>().empty())) {
        set(key, Json());
        continue;
      }
      if (!value.is_string()) return std::string("parent_not_found");
      std::map<std::string, std::string> parent_of;
      std::set<std::string> live;
      for (const auto& r : network_rows) {
        // Deleted tasks can be neither a parent nor a link in the chain; archived ones still count
        // as both.
        if (r.deleted_at_ms) continue;
        live.insert(r.id);
        if (r.row.contains("parent_id") && r.row["parent_id"].is_string())
          parent_of[r.id] = r.row["parent_id"].get<std::string>();
      }
      std::string parent = value.get<std::string>();
      // The rows come from the task's own network, so a parent in another network is reported as
      // not found.
      if (!live.count(parent)) return std::string("parent_not_found");
      // Up from the new parent: meeting this task is a loop.
      size_t level = 1;
      // Ends the climb if the stored rows already form a loop that does not include this task;
      // without it the loop would run forever.
      std::set<std::string> seen;
      for (std::string at = parent; !at.empty() && seen.insert(at).second; ++level) {
        // Also catches a task named as its own parent, on the first round. On create self_id is
        // empty, and the climb ends before an empty id is compared.
        if (at == self_id) return std::string("parent_cycle");
        auto up = parent_of.find(at);
        at = up == parent_of.end() ? "" : up->second;
      }
      // Down from this task: the deepest subtask below it.
      std::function<size_t(const std::string&, size_t)> height = [&](const std::string& id,
                                                                     size_t guard) -> size_t {
        size_t best = 0;
        // Bounds the recursion, so a loop among stored rows ends instead of exhausting the stack.
        // The depth limit of 5 is passed long before this.
        if (guard > 16) return best;
        for (auto& [child, p] : parent_of) {
          if (p == id) best = std::max(best, 1 + height(child, guard + 1));
        }
        return best;
      };
      // After the climb level is the place this task would take: 2 under a root, 5 under a parent
      // on level 4. A leaf fits there (5 + 0), but a task with one subtask gives 5 + 1 and is
      // refused.
      if (level + height(self_id, 0) > kMaxDepth) return std::string("parent_too_deep");
      set(key, parent);
    }
  }
  return std::string();
}

void handle_create(HubContext& ctx, const httplib::Request& req, httplib::Response& res) {
  auto who = authenticate(ctx, req, res);
  if (!who) return;
  auto body = read_json_body(req, res);
  if (!body) return;
  if (!body->is_object()) return fail(res, 400, "invalid_request", "a JSON object is required");
  auto wanted = optional_string_field(*body, "network_id");
  if (!wanted) return fail(res, 400, "invalid_request", wanted.error());
  std::optional<std::string> named;
  if (*wanted && !(*wanted)->empty()) named = **wanted;
  auto network = target_network(ctx, *who, named, res);
  if (!network) return;
  auto client_id = optional_string_field(*body, "client_id");
  if (!client_id) return fail(res, 400, "invalid_request", client_id.error());
  // Needed because apply_fields checks only the keys that are present; without this the empty
  // default name would be stored.
  if (!body->contains("name")) return fail(res, 400, "invalid_name", "a task needs a name");
  RequirementStore store(ctx.store.load()->database());
  auto rows = store.rows(*network);
  if (!rows) return reply_internal(res, rows.error());
  // Every field a client may leave out gets a value here, so a new row has the same shape however
  // short the request was.
  Json row{{"name", ""},
           {"priority", "normal"},
           {"assignee", ""},
           {"due", ""},
           {"column", "pool"},
           {"description", ""},
           {"checklist", Json::array()},
           {"tags", Json::array()},
           {"issues", Json::array()},
           {"owner", nullptr},
           {"participants", Json::array()},
           {"agent_owner", nullptr},
           {"project_id", nullptr},
           {"parent_id", nullptr},
           {"start", ""}};
  std::vector<std::string> changed;
  auto bad = apply_fields(*body, row, *rows, "", changed);
  if (!bad) return reply_internal(res, bad.error());
  if (!bad->empty()) return fail(res, 400, *bad, "the task was refused");
  // Set after the body was applied, from the authenticated caller, so the recorded actor does not
  // depend on what the client wrote.
  row["created_by"] = actor_of(*who);
  row["updated_by"] = actor_of(*who);
  row["last_event"] =
      Json{{"type", "created"}, {"actor", actor_of(*who)}, {"at", iso_time(now_ms())}};
  auto stored = store.insert(*network, row, *client_id);
  if (!stored) return reply_internal(res, stored.error());
  // Logged after the insert because the event needs the new task's id.
  auto logged = store.add_event(*network, stored->id, "created", std::nullopt, Json(), Json(),
                                compact_json(actor_of(*who)));
  if (!logged) return reply_internal(res, logged.error());
  reply_ok(res, Json{{"requirement", present_one(ctx, *stored, req)}});
}

// Serves two paths: a task itself, and one checklist item below it. Both change a copy of the row,
// then share the logging and saving at the end.
void handle_patch(HubContext& ctx, const httplib::Request& req, httplib::Response& res) {
  auto who = authenticate(ctx, req, res);
  if (!who) return;
  auto segments = raw_segments_after(req, "/api/requirements/");
  auto body = read_json_body(req, res);
  if (!body) return;
  if (!body->is_object()) return fail(res, 400, "invalid_request", "a JSON object is required");
  // Stands before target, which would answer 404 for this id. Legacy mode says 400 instead,
  // whatever the body holds.
  if (!segments.empty() && segments[0] == kProbeId && segments.size() == 1) {
    if (ctx.settings.knobs.req_legacy) return fail(res, 400, "empty_patch", "nothing to change");
    return fail(res, 404, "requirement_not_found", "no such requirement");
  }
  auto stored = target(ctx, *who, segments.empty() ? "" : segments[0], res);
  if (!stored) return;
  Json row = stored->row;
  RequirementStore store(ctx.store.load()->database());
  std::vector<std::string> changed;
  // A single item's toggle is logged as that item, "[x] text" or "[ ] text".
  Json item_before, item_after;

  if (segments.size() == 3 && segments[1] == "checklist") {
    auto done = optional_bool_field(*body, "done");
    // Refuses both a value of the wrong type and a missing one; a toggle must say which state it
    // wants.
    if (!done || !*done) return fail(res, 400, "invalid_request", "done must be a boolean");
    bool found = false;
    // A row with no checklist, such as one from the bulk test route, gets a null here, which loops
    // zero times and ends in the 404 below.
    for (auto& item : row["checklist"]) {
      if (item.value("id", "") == segments[2]) {
        found = true;
        std::string text = item.value("text", "");
        item_before = std::string(item.value("done", false) ? "[x] " : "[ ] ") + text;
        item_after = std::string(**done ? "[x] " : "[ ] ") + text;
        item["done"] = **done;
      }
    }
    if (!found) return fail(res, 404, "checklist_item_not_found", "no such checklist item");
    // Marked as changed even if the item already had that state, so a repeated toggle is logged
    // again.
    changed.push_back("checklist");
  } else if (segments.size() == 1) {
    if (body->empty()) return fail(res, 400, "empty_patch", "nothing to change");
    // A test rule can make the hub drop fields and still answer as if all went well. It runs after
    // the empty check, so a body emptied here is not refused but changes nothing.
    if (auto rule = ctx.faults.take_ignore(req)) {
      for (const auto& field : rule->ignore_fields) body->erase(field);
    }
    auto can = row.value("viewer_can", Json::object());
    // Limits apply only to a row whose viewer_can says edit is false. Then one key outside
    // edit_fields refuses the whole patch; with no edit_fields, any key does.
    if (can.is_object() && can.value("edit", true) == false) {
      auto allowed = can.value("edit_fields", Json::array());
      for (auto& [key, _] : body->items()) {
        if (!contains(allowed.get<std::vector<std::string>>(), key)) {
          return fail(res, 403, "forbidden", "");
        }
      }
    }
    auto rows = store.rows(stored->network_id);
    if (!rows) return reply_internal(res, rows.error());
    auto bad = apply_fields(*body, row, *rows, stored->id, changed);
    if (!bad) return reply_internal(res, bad.error());
    if (!bad->empty()) return fail(res, 400, *bad, "the change was refused");
  } else {
    return fail(res, 404, "requirement_not_found", "no such requirement");
  }
  Json actor = actor_of(*who);
  for (const auto& field : changed) {
    // A toggle is logged as "checklist_item" with the two text lines; any other change is logged
    // under its field name with the old and new value, null standing for a field that was missing.
    bool item = !item_after.is_null();
    auto logged = store.add_event(
        stored->network_id, stored->id, "changed", item ? std::string("checklist_item") : field,
        item ? item_before : stored->row.value(field, Json()),
        item ? item_after : row.value(field, Json()), compact_json(actor));
    if (!logged) return reply_internal(res, logged.error());
  }
  // A patch that changes nothing leaves the last editor and last event as they were. When several
  // fields change, last_event names just the first, while the log above has one entry for each.
  if (!changed.empty()) {
    row["updated_by"] = actor;
    row["last_event"] = Json{{"type", "updated"},
                             {"field", changed.front()},
                             {"actor", actor},
                             {"at", iso_time(now_ms())}};
  }
  auto saved = store.save(stored->id, row);
  if (!saved) return reply_internal(res, saved.error());
  reply_ok(res, Json{{"requirement", present_one(ctx, *saved, req)}});
}

// Joins the network's members and its nodes into one list. Here "online" is a fixed false, not a
// measured state.
void handle_people(HubContext& ctx, const httplib::Request& req, httplib::Response& res) {
  auto who = authenticate(ctx, req, res);
  if (!who) return;
  auto network = network_of(ctx, *who, req, res);
  if (!network) return;
  HubStore& hub = *ctx.store.load();
  auto members = hub.network_members(*network);
  if (!members) return reply_internal(res, members.error());
  auto nodes = hub.list_nodes({*network}, std::nullopt);
  if (!nodes) return reply_internal(res, nodes.error());
  Json people = Json::array();
  for (auto& m : *members) {
    // The shown name falls back to the username when the display name is empty; display_name
    // itself is passed on unchanged.
    std::string name = m.value("display_name", "");
    people.push_back(Json{{"kind", "user"},
                          {"id", m["user_id"]},
                          {"networkId", *network},
                          {"name", name.empty() ? m.value("username", "") : name},
                          {"display_name", m["display_name"]},
                          {"role", m["role"]},
                          {"online", false}});
  }
  for (auto& n : *nodes) {
    people.push_back(Json{{"kind", "node"},
                          {"id", n["node_id"]},
                          {"networkId", *network},
                          {"name", n["alias"]},
                          {"role", "member"},
                          {"online", false}});
  }
  reply_ok(res, Json{{"people", people}});
}

// Test: another actor's change, merged as given (odd values included).
void handle_standin_merge(HubContext& ctx, const httplib::Request& req, httplib::Response& res) {
  auto who = authenticate(ctx, req, res);
  if (!who) return;
  auto body = read_json_body(req, res);
  if (!body) return;
  if (!body->is_object()) return fail(res, 400, "invalid_request", "a JSON object is required");
  auto segments = raw_segments_after(req, "/api/standin/requirements/");
  auto stored = target(ctx, *who, segments.empty() ? "" : segments[0], res);
  if (!stored) return;
  Json row = stored->row;
  // Merges at the top level only: a nested object or list replaces the old one whole. No field
  // check runs, and keys outside kPatchFields are written too.
  for (auto& [key, value] : body->items()) row[key] = Json::parse(value.dump());
  RequirementStore store(ctx.store.load()->database());
  // A string updatedAt is also handed to save on its own; a value of another type just lands in
  // the row.
  std::optional<std::string> shown_update;
  if (auto it = body->find("updatedAt"); it != body->end() && it->is_string())
    shown_update = it->get<std::string>();
  auto saved = store.save(stored->id, row, shown_update);
  if (!saved) return reply_internal(res, saved.error());
  reply_ok(res, Json{{"requirement", saved->row}});
}

// Test: many rows at once, named prefix + number.
void handle_standin_bulk(HubContext& ctx, const httplib::Request& req, httplib::Response& res) {
  auto who = authenticate(ctx, req, res);
  if (!who) return;
  auto body = read_json_body(req, res);
  if (!body) return;
  auto wanted = optional_string_field(*body, "network_id");
  auto count = optional_integer_field(*body, "count");
  auto prefix = optional_string_field(*body, "prefix");
  // The order matters: each result is tested for an error before its value is read, and count must
  // be present before its range is checked.
  if (!wanted || !count || !prefix || !*count || **count < 1 || **count > 5000) {
    return fail(res, 400, "invalid_request", "network_id, count 1..5000 and prefix");
  }
  auto network = target_network(ctx, *who, *wanted, res);
  if (!network) return;
  RequirementStore store(ctx.store.load()->database());
  for (int64_t i = 1; i <= **count; ++i) {
    // Without a prefix the names are "task 1", "task 2" and so on. These rows lack checklist, tags
    // and other fields that create fills in, so code reading rows needs defaults. No events are
    // logged.
    Json row{{"name", prefix->value_or("task") + " " + std::to_string(i)},
             {"priority", "normal"},
             {"assignee", ""},
             {"due", ""},
             {"column", "pool"},
             {"created_by", actor_of(*who)}};
    auto stored = store.insert(*network, row, std::nullopt);
    if (!stored) return reply_internal(res, stored.error());
  }
  reply_ok(res, Json{{"created", **count}});
}

}  // namespace

void add_requirement_routes(httplib::Server& http, HubContext& ctx) {
  // Adapts a handler to the server's signature. The context is held by reference, so it must
  // outlive the server's routes.
  auto on = [&ctx](auto handler) {
    return [&ctx, handler](const httplib::Request& req, httplib::Response& res) {
      handler(ctx, req, res);
    };
  };
  http.Get("/api/requirements", on(handle_list));
  // The task pattern below leaves out the reserved words only as whole segments: "people" is not
  // taken for a task id, but "people2" is.
  http.Get("/api/requirements/people", on(handle_people));
  // Other areas of the board (projects, tags) have routes of their own.
  http.Get(R"(/api/requirements/(?!(?:events|stats|people|projects|tags)(?:/|$))[^/]+)",
           on(handle_get));
  http.Post("/api/requirements", on(handle_create));
  http.Patch(R"(/api/requirements/(?!(?:projects|tags)(?:/|$))[^/]+(?:/checklist/[^/]+)?)",
             on(handle_patch));
  // Test routes exist only when the knob is set. The merge pattern excludes "bulk" so that this
  // word cannot be read as a task id.
  if (ctx.settings.knobs.test_api) {
    http.Post("/api/standin/requirements/bulk", on(handle_standin_bulk));
    http.Post(R"(/api/standin/requirements/(?!bulk$)[^/]+)", on(handle_standin_merge));
  }
}

}  // namespace tessiva
