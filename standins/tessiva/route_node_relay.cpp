/*
 * Answers the node relay tools from disks simulated in memory and lets the caller fetch each
 * answer later by request id. node_relay_call checks the arguments, the network and the node,
 * works out the answer at once through answer_from_disk and stores it as a RelayRequest.
 * result_call and the long poll then read it through result_of, which shows it as pending until
 * picked_up agrees. Disks and requests share one RelayState under one mutex; where the knobs mutex
 * is needed too, it is taken second, so code holding the knobs mutex must not reach for this one.
 */
#include "node_relay.h"

#include "context_state.h"
#include "node_relay_knobs.h"
#include "route_helpers.h"

#include "common/uuid.h"

#include <algorithm>
#include <array>
#include <chrono>
#include <map>
#include <mutex>
#include <set>
#include <thread>

namespace tessiva {

namespace {

// How long the simulated node takes to pick a request up: long enough that
// a client sees "pending" first, short enough for a browser case.
constexpr int64_t kPickupMs = 300;
// Upper bound for wait_ms, so one long poll cannot tie up its handler for longer than about ten
// seconds.
constexpr int64_t kLongPollMaxMs = 10000;

// The size must match the list: a larger number would leave empty names at the end, which
// is_node_relay_tool would accept and node_relay_tool_list would publish.
constexpr std::array<std::string_view, 7> kTools{
    "read_node_rules_file", "write_node_rules_file", "list_node_files",      "read_node_file",
    "tail_node_logs",       "list_node_skills",      "get_rules_file_result"};

// What one simulated node holds. A node that no test has set up gets these defaults on its first
// request: no files, no rules text, and AGENTS.md as the rules name.
struct NodeDisk {
  std::map<std::string, std::string> files;  // relative path -> text
  std::string rules_name = "AGENTS.md";
  // Unset means that the rules file does not exist, which is different from an empty text; a read
  // reports the two apart through exists.
  std::optional<std::string> rules;
  Json logs = Json::array();    // {ts, level, text}
  Json skills = Json::array();  // {name, description?, scope?}
};

// One request with its answer already worked out. The answer fields are filled on arrival, and
// result_of holds back the status, error and content until the request is picked up.
struct RelayRequest {
  std::string network_id;
  std::string node_id;
  std::string op;  // "read" or "write"
  int64_t created_ms = 0;
  // What the node answers once it picked the request up.
  std::string final_status;
  // Null means there is nothing to deliver, as after a write or a failure; result_of then never
  // marks the request as purged.
  Json content;  // text or null
  bool exists = true;
  std::string file_name;
  std::string error;
  bool purged = false;
  // Made while the node was held: not picked up until the test lets it go.
  bool held = false;
};

struct RelayState {
  std::mutex mutex;
  std::map<std::string, NodeDisk> disks;  // by node id
  std::map<std::string, RelayRequest> requests;
};

RelayState& state_of(const HubContext& ctx) { return context_state<RelayState>(ctx); }

ToolAnswer refusal(std::string_view code) {
  return ToolAnswer{compact_json(Json{{"ok", false}, {"error", code}}), false};
}

// A missing argument, one that is not a string and an empty string all count as not given, so
// callers need a single test.
std::optional<std::string> text_arg(const Json& args, std::string_view name) {
  auto it = args.find(name);
  if (it == args.end() || !it->is_string() || it->get_ref<const std::string&>().empty()) {
    return std::nullopt;
  }
  return it->get<std::string>();
}

// A relative path without "." or ".." parts, "" for the root.
std::optional<std::string> clean_path(const std::string& raw) {
  std::string out;
  size_t at = 0;
  // The bound is inclusive, so an empty raw or a trailing slash gives one last empty part, which
  // is skipped. "/a/./b/" yields the parts "", "a", ".", "b" and "" and comes out as "a/b".
  while (at <= raw.size()) {
    size_t next = raw.find('/', at);
    if (next == std::string::npos) next = raw.size();
    std::string part = raw.substr(at, next - at);
    // A ".." part is refused, not resolved, so even "a/../b" gives nullopt although it would stay
    // below the root.
    if (part == ".." || has_control_characters(part)) return std::nullopt;
    if (!part.empty() && part != ".") out += (out.empty() ? "" : "/") + part;
    at = next + 1;
  }
  return out;
}

// Derives one directory level from the flat path map. A directory exists only through the files
// below it, so an unknown dir gives an empty list and not an error.
Json listing_of(const NodeDisk& disk, const std::string& dir) {
  // The closing slash keeps a dir "src" from matching a file such as "src2/x".
  const std::string prefix = dir.empty() ? "" : dir + "/";
  std::map<std::string, Json> entries;
  for (const auto& [path, text] : disk.files) {
    if (path.compare(0, prefix.size(), prefix) != 0 || path.size() == prefix.size()) continue;
    std::string rest = path.substr(prefix.size());
    auto slash = rest.find('/');
    if (slash == std::string::npos) {
      entries[rest] =
          Json{{"name", rest}, {"type", "file"}, {"size", text.size()}, {"mtime", 1767225600}};
    } else {
      std::string name = rest.substr(0, slash);
      // emplace keeps the first entry, so "a/x" and "a/y" together produce one directory "a".
      entries.emplace(name, Json{{"name", name}, {"type", "dir"}, {"mtime", 1767225600}});
    }
  }
  Json list = Json::array();
  for (auto& [name, entry] : entries) list.push_back(std::move(entry));
  const auto total = list.size();
  return Json{{"path", dir}, {"entries", std::move(list)}, {"truncated", false}, {"total", total}};
}

Json log_tail(const NodeDisk& disk, const Json& args) {
  // Asking for 0 lines gives 1, and asking for 5000 gives 2000; with no lines argument it is 200.
  const int64_t want = std::clamp<int64_t>(args.value("lines", 200), 1, 2000);
  const std::string level =
      args.contains("level") && args["level"].is_string() ? args["level"].get<std::string>() : "";
  const std::string grep =
      args.contains("grep") && args["grep"].is_string() ? args["grep"].get<std::string>() : "";
  const int64_t since = args.contains("since_ts") && args["since_ts"].is_number()
                            ? args["since_ts"].get<int64_t>()
                            : 0;
  Json picked = Json::array();
  int64_t index = 0;
  for (const auto& line : disk.logs) {
    // Counts the skipped lines too, so the key of a line is its place in the whole log and stays
    // the same whatever filter is used.
    ++index;
    const int64_t ts = line.value("ts", int64_t{0});
    const std::string lvl = line.value("level", "info");
    const std::string text = line.value("text", "");
    // The time test is strict: a client that passes the ts of its last line gets later ones only.
    // A line without ts counts as 0 and is dropped even when no since_ts is given.
    if (ts <= since || (!level.empty() && lvl != level) ||
        (!grep.empty() && text.find(grep) == std::string::npos)) {
      continue;
    }
    picked.push_back(Json{
        {"ts", ts}, {"level", lvl}, {"text", text}, {"key", "standin:" + std::to_string(index)}});
  }
  const auto matched = static_cast<int64_t>(picked.size());
  Json lines = Json::array();
  // Keeps the newest end of the matches: with 250 matched and 200 wanted it starts at index 50.
  // With fewer matches than wanted, the max stops the start from going below 0.
  for (int64_t i = std::max<int64_t>(0, matched - want); i < matched; ++i)
    lines.push_back(picked[i]);
  return Json{{"files", Json::array({"node.log"})},
              {"lines", std::move(lines)},
              {"truncated", matched > want},
              {"matched", matched},
              {"now_ts", now_ms()}};
}

// What the node would answer, decided when the request arrives.
void answer_from_disk(RelayRequest& r, NodeDisk& disk, const std::string& tool, const Json& args) {
  // Stands unless a branch below turns it into "failed"; the client does not see it before pickup.
  r.final_status = "done";
  if (tool == "read_node_rules_file") {
    r.file_name = disk.rules_name;
    // A missing rules file is still a "done" answer, with exists false and an empty text.
    r.exists = disk.rules.has_value();
    r.content = disk.rules.value_or("");
  } else if (tool == "write_node_rules_file") {
    // The write reaches the disk now, while its own request still reads as pending.
    disk.rules = args.value("content", "");
    r.file_name = disk.rules_name;
    r.content = nullptr;
  } else if (tool == "list_node_files" || tool == "read_node_file") {
    // No path argument means "", the root: fine for a listing, but a file read then ends in
    // file_not_found.
    auto path = clean_path(args.value("path", ""));
    if (!path) {
      r.final_status = "failed";
      r.error = "invalid_path";
      return;
    }
    if (tool == "list_node_files") {
      r.content = compact_json(listing_of(disk, *path));
      return;
    }
    auto it = disk.files.find(*path);
    if (it == disk.files.end()) {
      r.final_status = "failed";
      r.error = "file_not_found";
      return;
    }
    auto slash = path->rfind('/');
    r.content =
        compact_json(Json{{"path", *path},
                          {"name", slash == std::string::npos ? *path : path->substr(slash + 1)},
                          {"kind", "text"},
                          {"size", it->second.size()},
                          {"mtime", 1767225600},
                          {"content", it->second}});
  } else if (tool == "list_node_skills") {
    r.content =
        compact_json(Json{{"skills", disk.skills}, {"roots", Json::array({".agents/skills"})}});
  } else {
    // The log tail takes the last branch; get_rules_file_result does not come here, because
    // node_relay_call hands it to result_call first.
    r.content = compact_json(log_tail(disk, args));
  }
}

// Both conditions must hold. A request made during a hold waits until the hold is lifted, and one
// made before the hold is not stopped by it. Nothing is stored, so the state follows from the
// clock and the knob at each call. The caller holds the RelayState mutex.
bool picked_up(const HubContext& ctx, const RelayRequest& r) {
  return (!r.held || !relay_holds(ctx, r.node_id)) && now_ms() - r.created_ms >= kPickupMs;
}

// The result as a client reads it; content goes once, then it is purged.
Json result_of(const HubContext& ctx, const std::string& id, RelayRequest& r) {
  const bool done = picked_up(ctx, r);
  // file_name and exists go out even while the request is pending; status, content and error are
  // the fields that wait for pickup.
  Json out{{"ok", true},
           {"request_id", id},
           {"op", r.op},
           {"status", done ? r.final_status : "pending"},
           {"content", nullptr},
           {"content_purged", false},
           {"exists", r.exists},
           {"file_name", r.file_name},
           {"error", done && !r.error.empty() ? Json(r.error) : Json(nullptr)}};
  if (!done) return out;
  if (r.purged) {
    out["content_purged"] = true;
  } else if (!r.content.is_null()) {
    out["content"] = r.content;
    // The first read that delivers the content uses it up. The next one gets content null and
    // content_purged true, so a client must keep what it received.
    r.purged = true;
  }
  return out;
}

// Returns the network id if the user belongs to that network; otherwise error holds the refusal
// code. A store failure also reads as access_denied.
std::optional<std::string> member_network(HubContext& ctx, const Principal& who, const Json& args,
                                          std::string& error) {
  auto network_id = text_arg(args, "network_id");
  if (!network_id) {
    error = "network_id_required";
    return std::nullopt;
  }
  auto networks = ctx.store.load()->networks_of(who.user_id);
  if (!networks || std::find(networks->begin(), networks->end(), *network_id) == networks->end()) {
    error = "access_denied";
    return std::nullopt;
  }
  return network_id;
}

ToolAnswer result_call(HubContext& ctx, const Principal& who, const Json& args) {
  std::string error;
  auto network = member_network(ctx, who, args, error);
  if (!network) return refusal(error);
  auto id = text_arg(args, "request_id");
  if (!id) return refusal("request_id_required");
  RelayState& state = state_of(ctx);
  std::lock_guard lock(state.mutex);
  auto it = state.requests.find(*id);
  // A request of another network gets the same code as an unknown id.
  if (it == state.requests.end() || it->second.network_id != *network)
    return refusal("request_not_found");
  return ToolAnswer{compact_json(result_of(ctx, *id, it->second)), false};
}

// Checks the request about every 25 ms until it is picked up or the wait is over. A wait that runs
// out is no error: the reply is a 200 whose status is "pending", and the client asks again.
void handle_long_poll(HubContext& ctx, const httplib::Request& req, httplib::Response& res) {
  auto who = authenticate_user(ctx, req, res);
  if (!who) return;
  auto segments = raw_segments_after(req, "/api/rules-file-results/");
  if (segments.size() != 1 || segments[0].empty()) return reply_error(res, 404, "not_found");
  int64_t wait_ms = 0;
  if (auto raw = raw_query_value(req, "wait_ms")) {
    try {
      // "-5" becomes 0 and "99999" becomes 10000. stoll throws on text without a leading number or
      // one too large, which ends in the 400 below; without wait_ms there is one look and no wait.
      wait_ms = std::clamp<int64_t>(std::stoll(*raw), 0, kLongPollMaxMs);
    } catch (...) {
      return reply_error(res, 400, "invalid wait_ms");
    }
  }
  auto networks = scoped_networks(ctx, *who, req, res);
  if (!networks) return;
  // A Hub without the route answers as a server that has no such path.
  if (auto status = long_poll_refusal(ctx))
    return reply_json(res, *status, Json{{"ok", false}, {"error", "no_long_poll"}});
  // A steady clock keeps the wait right when the system time is changed.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(wait_ms);
  RelayState& state = state_of(ctx);
  for (;;) {
    {
      // The lock lasts for one look and is released before the nap; otherwise new relay calls
      // would wait for the whole poll. The entry is looked up afresh each time, as no iterator is
      // kept across the nap.
      std::lock_guard lock(state.mutex);
      auto it = state.requests.find(segments[0]);
      if (it == state.requests.end() ||
          std::find(networks->begin(), networks->end(), it->second.network_id) == networks->end()) {
        return reply_json(res, 404, Json{{"ok", false}, {"error", "request_not_found"}});
      }
      if (picked_up(ctx, it->second) || std::chrono::steady_clock::now() >= deadline) {
        return reply_json(res, 200, result_of(ctx, segments[0], it->second));
      }
    }
    // The node answers within a fraction of a second: short naps keep the
    // hold cheap and end it soon after a stop.
    std::this_thread::sleep_for(std::chrono::milliseconds(25));
  }
}

// Replaces the whole disk of a node with what the test sends; nothing is merged, so a part left
// out of the body falls back to its default.
void handle_node_disk(HubContext& ctx, const httplib::Request& req, httplib::Response& res) {
  auto who = authenticate_user(ctx, req, res);
  if (!who) return;
  auto body = read_json_body(req, res);
  if (!body) return;
  auto node_id = string_field(*body, "node_id");
  if (!node_id) return reply_error(res, 400, node_id.error());
  // Two layers: an error means the store failed, while an empty value inside a good result means
  // that no network is known for the node.
  auto home = ctx.store.load()->node_network(*node_id);
  if (!home) return reply_internal(res, home.error());
  auto networks = visible_networks(ctx, *who, res);
  if (!networks) return;
  if (!*home || std::find(networks->begin(), networks->end(), **home) == networks->end()) {
    return reply_error(res, 404, "not_found");
  }
  // Built aside and stored at the end, so a body refused halfway leaves the former disk as it was.
  NodeDisk disk;
  if (body->contains("files")) {
    if (!(*body)["files"].is_object()) return reply_error(res, 400, "files must be an object");
    for (auto& [path, text] : (*body)["files"].items()) {
      auto clean = clean_path(path);
      // Paths are stored in the form clean_path gives, the same one a later read looks up. Names
      // such as "." or "/" clean to "" and are refused.
      if (!clean || clean->empty() || !text.is_string())
        return reply_error(res, 400, "invalid file");
      disk.files[*clean] = text.get<std::string>();
    }
  }
  if (body->contains("rules") && (*body)["rules"].is_string())
    disk.rules = (*body)["rules"].get<std::string>();
  if (body->contains("rules_name") && (*body)["rules_name"].is_string())
    disk.rules_name = (*body)["rules_name"];
  if (body->contains("logs")) {
    if (!(*body)["logs"].is_array()) return reply_error(res, 400, "logs must be a list");
    disk.logs = (*body)["logs"];
  }
  if (body->contains("skills")) {
    const Json& skills = (*body)["skills"];
    if (!skills.is_array()) return reply_error(res, 400, "skills must be a list");
    for (const auto& skill : skills) {
      if (!skill.is_object() || !skill.contains("name") || !skill["name"].is_string())
        return reply_error(res, 400, "a skill needs a name");
    }
    disk.skills = skills;
  }
  RelayState& state = state_of(ctx);
  std::lock_guard lock(state.mutex);
  state.disks[*node_id] = std::move(disk);
  reply_ok(res, Json::object());
}

}  // namespace

bool is_node_relay_tool(const std::string& tool) {
  return std::find(kTools.begin(), kTools.end(), tool) != kTools.end();
}

Json node_relay_tool_list() {
  Json out = Json::array();
  for (auto name : kTools) {
    // A node can be named by node_id or by alias. The result tool replaces this set below, since a
    // request id already stands for its node.
    Json properties{{"node_id", Json{{"type", "string"}}},
                    {"alias", Json{{"type", "string"}}},
                    {"network_id", Json{{"type", "string"}}}};
    if (name == "get_rules_file_result")
      properties =
          Json{{"request_id", Json{{"type", "string"}}}, {"network_id", Json{{"type", "string"}}}};
    if (name == "write_node_rules_file") properties["content"] = Json{{"type", "string"}};
    if (name == "list_node_files" || name == "read_node_file")
      properties["path"] = Json{{"type", "string"}};
    if (name == "tail_node_logs") {
      for (auto field : {"lines", "since_ts"}) properties[field] = Json{{"type", "integer"}};
      for (auto field : {"level", "grep"}) properties[field] = Json{{"type", "string"}};
    }
    out.push_back(
        Json{{"name", name},
             {"description", "Ask a node through the Hub: " + std::string(name)},
             {"inputSchema", Json{{"type", "object"}, {"properties", std::move(properties)}}}});
  }
  return out;
}

// Refusals travel as an ordinary answer with ok false; the flag in ToolAnswer is true just for
// storage and id failures. On success the reply holds a request id and not the content, which the
// caller fetches with get_rules_file_result or the long poll.
ToolAnswer node_relay_call(HubContext& ctx, const Principal& who, const std::string& tool,
                           const Json& args) {
  if (!args.is_object()) return refusal("invalid_arguments");
  if (who.kind != TokenKind::user) return refusal("user_token_required");
  if (tool == "get_rules_file_result") return result_call(ctx, who, args);
  std::string error;
  auto network = member_network(ctx, who, args, error);
  if (!network) return refusal(error);
  HubStore& store = *ctx.store.load();
  // node_id wins when both are given, and the alias is then not looked at.
  std::optional<std::string> node_id = text_arg(args, "node_id");
  if (!node_id) {
    auto alias = text_arg(args, "alias");
    if (!alias) return refusal("node_id_required");
    auto found = store.node_id_of(*network, *alias);
    if (!found) return ToolAnswer{"internal_error: storage failure", true};
    if (!*found) return refusal("node_not_found");
    node_id = **found;
  }
  auto home = store.node_network(*node_id);
  if (!home) return ToolAnswer{"internal_error: storage failure", true};
  if (!*home) return refusal("node_not_found");
  // An id given directly may belong to a node of another network, so membership of the named
  // network alone is not enough.
  if (**home != *network) return refusal("cross_network_node");
  if (auto refused = relay_refusal(ctx, *node_id, tool)) return refusal(*refused);
  auto uuid = ravo::random_uuid_v4();
  if (!uuid) return ToolAnswer{"internal_error: no request id", true};
  RelayState& state = state_of(ctx);
  // Held from the search for a running request to the insertion, so two calls at the same time
  // cannot both find the node free.
  std::lock_guard lock(state.mutex);
  // A node takes one request at a time: a second one names the first.
  for (const auto& [id, r] : state.requests) {
    // Finished requests stay in the map to be read back, so they are passed over here. A held
    // request keeps blocking its node until it is let go.
    if (r.node_id == *node_id && !picked_up(ctx, r)) {
      return ToolAnswer{
          compact_json(
              Json{{"ok", false}, {"error", "request_in_flight"}, {"existing_request_id", id}}),
          false};
    }
  }
  const std::string id = "nrq_" + *uuid;
  RelayRequest r;
  r.network_id = *network;
  r.node_id = *node_id;
  r.op = tool == "write_node_rules_file" ? "write" : "read";
  r.created_ms = now_ms();
  // The subscript creates a default disk for a node that no test has set up. The answer is fixed
  // here, so a later change of the disk does not alter it.
  answer_from_disk(r, state.disks[*node_id], tool, args);
  // Marked as purged from the start, so even the first read gets content_purged true and no text.
  r.purged = relay_purges_at_once(ctx, *node_id);
  // Records the hold at creation; picked_up asks the knob again later, which is how lifting the
  // hold frees the request.
  r.held = relay_holds(ctx, *node_id);
  state.requests[id] = std::move(r);
  return ToolAnswer{compact_json(Json{{"ok", true},
                                      {"request_id", id},
                                      {"op", tool == "write_node_rules_file" ? "write" : "read"}}),
                    false};
}

void add_node_relay_routes(httplib::Server& http, HubContext& ctx) {
  http.Get(R"(/api/rules-file-results/.+)",
           [&ctx](const httplib::Request& req, httplib::Response& res) {
             handle_long_poll(ctx, req, res);
           });
  // Called before the test_api check because that function makes the same check itself.
  add_node_relay_knob_routes(http, ctx);
  if (!ctx.settings.knobs.test_api) return;
  http.Post("/api/standin/node-disk", [&ctx](const httplib::Request& req, httplib::Response& res) {
    handle_node_disk(ctx, req, res);
  });
}

}  // namespace tessiva
