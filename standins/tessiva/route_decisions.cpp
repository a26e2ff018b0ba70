// The decision assistant of a network: its settings, read and written by the
// network's owner or a Hub administrator, and its advice, asked by any member
// who is not a viewer. Each write bumps the revision and tells the network's
// user streams. Only the local engine is run here: the node whose alias or
// description shares most words with the text. Credentials are kept, never
// answered. In memory, like the stand-in's other plugin state.
#include "route_helpers.h"
#include "routes.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <map>
#include <mutex>
#include <set>

namespace tessiva {

namespace {

// The scenes a request may name. `features_of` answers an entry for each, so a scene added here
// shows up in the settings and the streams as well.
constexpr std::array<const char*, 4> kScenes = {"assignment", "group", "skill", "review"};
constexpr std::array<const char*, 3> kEngines = {"local", "jev", "gemini"};
// Limits only the count that the advice reports; the search itself goes through every eligible
// node.
constexpr size_t kMaxCandidates = 12;

// The defaults describe a network where nothing was ever installed: all scenes are off, since a
// scene missing from `features` counts as off.
struct Plugin {
  bool installed = false;
  bool enabled = false;
  // Raised by one for each accepted write and carried over an uninstall. Outside it appears as a
  // text, and only while the plugin is installed.
  int64_t revision = 0;
  std::string engine = "local";
  std::map<std::string, bool> features;
  std::string project;
  std::map<std::string, std::string> credentials;
};

// Take `mutex` before touching either map. The handlers hold it from their first look at a plugin
// until the answer is built, so a check and the change that depends on it form one step.
struct PluginState {
  std::mutex mutex;
  std::map<std::string, Plugin> plugins;
  // The next advice answered verbatim, per network (a test route).
  std::map<std::string, Json> next_advice;
};

// One state for the whole process, created on first use; the language makes that creation happen
// once even when several threads arrive together.
PluginState& plugin_state() {
  static PluginState state;
  return state;
}

// The lists hold C strings, but `value` is a `std::string`, so the comparison is by text and not
// by pointer.
bool known(const auto& names, const std::string& value) {
  return std::find(names.begin(), names.end(), value) != names.end();
}

// A failed lookup counts as no permission. The network role "admin" is not enough here, unlike in
// the chat groups: it takes the network's owner or a Hub administrator.
bool administers(HubContext& ctx, const Principal& who, const std::string& network) {
  auto hub = ctx.store.load()->hub_role(who.user_id);
  if (hub && *hub == "admin") return true;
  auto role = ctx.store.load()->member_role(network, who.user_id);
  return role && *role && **role == "owner";
}

Json revision_of(const Plugin& p) {
  return p.installed ? Json(std::to_string(p.revision)) : Json(nullptr);
}

// The revision a request names: a text, or none for null or absent.
std::optional<std::string> named_revision(const nlohmann::json& body) {
  auto it = body.find("revision");
  if (it == body.end() || !it->is_string()) return std::nullopt;
  return it->get<std::string>();
}

// Installed at revision 3, only the text "3" matches; "2", the number 3 and a missing field do
// not. While nothing is installed the request must name no revision.
bool same_revision(const nlohmann::json& body, const Plugin& p) {
  auto named = named_revision(body);
  return p.installed ? named == std::to_string(p.revision) : !named;
}

// A fresh plugin whose revisions go on from `p`'s: an old revision never returns.
Plugin fresh_from(const Plugin& p) {
  Plugin out;
  out.revision = p.revision;
  return out;
}

Json features_of(const Plugin& p) {
  Json out = Json::object();
  for (const char* scene : kScenes) {
    auto it = p.features.find(scene);
    out[scene] = it != p.features.end() && it->second;
  }
  return out;
}

// "admin" can be a constant because both callers have passed `administers`. For credentials it
// tells only whether one is stored.
Json settings_json(const std::string& network, const Plugin& p) {
  return Json{{"ok", true},
              {"network_id", network},
              {"admin", true},
              {"settings",
               {{"installed", p.installed},
                {"enabled", p.installed && p.enabled},
                {"revision", revision_of(p)},
                {"engine", p.engine},
                {"features", features_of(p)},
                {"project", p.project},
                {"configured",
                 {{"jev", p.credentials.count("jev") > 0},
                  {"gemini", p.credentials.count("gemini") > 0}}}}}};
}

// What a user stream says of the plugin: the revision, and the plugin in
// force when it is installed and switched on.
Json stream_fields(const Plugin& p) {
  // Used for the change event and for `decision_stream_fields`, so a client reads one shape in
  // both. An installed plugin that is switched off still shows its revision, with "decisions"
  // null.
  Json out{{"decision_revision", revision_of(p)}};
  out["decisions"] =
      p.installed && p.enabled
          ? Json{{"revision", revision_of(p)}, {"engine", p.engine}, {"features", features_of(p)}}
          : Json(nullptr);
  return out;
}

// Called with the state's mutex held, so events are published in the order of their revisions.
void announce(HubContext& ctx, const std::string& network, const Plugin& p) {
  Json event = stream_fields(p);
  event["type"] = "decision_plugin_changed";
  event["network_id"] = network;
  ctx.events.publish(StreamKind::user, network, std::nullopt, EventHub::frame(compact_json(event)));
}

void handle_read(HubContext& ctx, const httplib::Request& req, httplib::Response& res) {
  auto who = authenticate_user(ctx, req, res);
  if (!who) return;
  auto network = required_query_network(ctx, *who, req, res);
  if (!network) return;
  if (!administers(ctx, *who, *network)) return reply_error(res, 403, "permission_denied");
  std::lock_guard lock(plugin_state().mutex);
  // The index creates a default entry for a network not seen before, which is answered as not
  // installed.
  reply_json(res, 200, settings_json(*network, plugin_state().plugins[*network]));
}

// One write: install, uninstall, a switch, or the engine with its project
// and credential; a write against another revision than the one in force
// is refused, so two administrators do not undo each other.
void handle_write(HubContext& ctx, const httplib::Request& req, httplib::Response& res) {
  auto who = authenticate_user(ctx, req, res);
  if (!who) return;
  auto network = required_query_network(ctx, *who, req, res);
  if (!network) return;
  if (!administers(ctx, *who, *network)) return reply_error(res, 403, "permission_denied");
  auto body = read_json_body(req, res);
  if (!body) return;
  auto action = string_field(*body, "action");
  if (!action) return reply_error(res, 400, action.error());
  // Held until the answer is written. Of two writes that name the same revision, the second finds
  // the number already raised and gets 409.
  std::lock_guard lock(plugin_state().mutex);
  Plugin& p = plugin_state().plugins[*network];
  if (!same_revision(*body, p)) return reply_error(res, 409, "plugin_changed");
  if (*action == "install") {
    if (p.installed) return reply_error(res, 409, "plugin_changed");
    // A new install starts switched off with every scene off, so it takes toggles before any
    // advice is given.
    p = fresh_from(p);
    p.installed = true;
  } else if (*action == "uninstall") {
    p = fresh_from(p);
  } else if (*action == "toggle") {
    auto enabled = optional_bool_field(*body, "enabled");
    // The first test catches a value that cannot be read as a switch, the second a missing one; a
    // plain false passes both.
    if (!enabled || !*enabled) return reply_error(res, 400, "invalid_settings");
    auto scene = optional_string_field(*body, "scene");
    if (!scene) return reply_error(res, 400, scene.error());
    if (!p.installed) return reply_error(res, 409, "plugin_changed");
    // Without a scene this is the main switch, otherwise that scene's own. `handle_advice` needs
    // both on.
    if (!*scene) {
      p.enabled = **enabled;
    } else {
      if (!known(kScenes, **scene)) return reply_error(res, 400, "invalid_settings");
      p.features[**scene] = **enabled;
    }
  } else if (*action == "configure") {
    // Every check of this branch comes before the first assignment, so a refused request leaves
    // the plugin and its revision as they were.
    auto engine = string_field(*body, "engine");
    if (!engine || !known(kEngines, *engine)) return reply_error(res, 400, "invalid_settings");
    auto project = optional_string_field(*body, "project");
    auto credential = optional_string_field(*body, "credential");
    if (!project || !credential) return reply_error(res, 400, "invalid_settings");
    if (!p.installed) return reply_error(res, 409, "plugin_changed");
    if (*credential && has_control_characters(**credential))
      return reply_error(res, 400, "invalid_settings");
    bool remote = *engine != "local";
    bool stored = p.credentials.count(*engine) > 0;
    // An empty credential counts as none sent. Choosing jev again without one works if one is
    // stored; choosing gemini for the first time without one is refused.
    if (remote && !stored && (!*credential || (*credential)->empty()))
      return reply_error(res, 400, "missing_credential");
    if (*engine == "gemini" && (!*project || (*project)->empty()) && p.project.empty())
      return reply_error(res, 400, "invalid_settings");
    p.engine = *engine;
    // Kept per engine, so a change to another engine and back needs no new credential. An omitted
    // one leaves the stored one in place.
    if (*credential && !(*credential)->empty()) p.credentials[*engine] = **credential;
    if (*engine == "gemini" && *project && !(*project)->empty()) p.project = **project;
  } else {
    return reply_error(res, 400, "invalid_settings");
  }
  // Refused writes have returned by now. The number must rise before the event and the answer are
  // built, because both carry it.
  p.revision += 1;
  announce(ctx, *network, p);
  reply_json(res, 200, settings_json(*network, p));
}

// "Fix the C++ build" gives "build", "fix" and "the": the lone "c" is too short, and repeats count
// once. Bytes from 0x80 up count as letters, which keeps UTF-8 characters whole.
std::set<std::string> words_of(const std::string& text) {
  std::set<std::string> out;
  std::string word;
  auto flush = [&] {
    if (word.size() >= 2) out.insert(word);
    word.clear();
  };
  for (unsigned char c : text) {
    if (std::isalnum(c) || c >= 0x80) {
      word.push_back(static_cast<char>(std::tolower(c)));
    } else {
      flush();
    }
  }
  // Needed for a text that ends in the middle of a word, with no separator to close it.
  flush();
  return out;
}

// Counts the words found anywhere in `other`, even inside a longer word: "art" matches "start".
// Only `other` is lowered here, so `text` must come lowered, as `words_of` returns it.
size_t shared_words(const std::set<std::string>& text, const std::string& other) {
  size_t n = 0;
  std::string lowered = other;
  std::transform(lowered.begin(), lowered.end(), lowered.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  for (const auto& w : text) {
    if (lowered.find(w) != std::string::npos) ++n;
  }
  return n;
}

void handle_advice(HubContext& ctx, const httplib::Request& req, httplib::Response& res) {
  auto who = authenticate_user(ctx, req, res);
  if (!who) return;
  auto network = required_query_network(ctx, *who, req, res);
  if (!network) return;
  auto role = ctx.store.load()->member_role(*network, who->user_id);
  if (!role) return reply_internal(res, role.error());
  if (*role && **role == "viewer") return reply_error(res, 403, "permission_denied");
  auto body = read_json_body(req, res);
  if (!body) return;
  auto scene = string_field(*body, "scene");
  auto text = string_field(*body, "text");
  if (!scene || !text || !known(kScenes, *scene)) return reply_error(res, 400, "invalid_input");
  std::lock_guard lock(plugin_state().mutex);
  Plugin& p = plugin_state().plugins[*network];
  bool in_force = p.installed && p.enabled && p.features[*scene];
  // The client repeats the revision and engine it was shown. If either has changed since, it gets
  // 409 and can reload, instead of advice under settings it has not seen.
  if (!in_force || !same_revision(*body, p) ||
      body->value("confirm_engine", std::string()) != p.engine)
    return reply_error(res, 409, "plugin_changed");
  auto& queued = plugin_state().next_advice;
  // Used once, and only after the checks above, so a refused request leaves the queued answer in
  // place. The value is moved out before `erase` destroys the entry.
  if (auto it = queued.find(*network); it != queued.end()) {
    Json verbatim = std::move(it->second);
    queued.erase(it);
    return reply_json(res, 200, verbatim);
  }
  auto nodes = ctx.store.load()->list_nodes({*network}, std::nullopt);
  if (!nodes) return reply_internal(res, nodes.error());
  std::set<std::string> wanted = words_of(*text);
  std::string excluded = body->value("exclude", std::string());
  Json best = nullptr;
  size_t best_score = 0, considered = 0;
  for (const auto& node : *nodes) {
    if (node.value("kind", std::string()) == "daemon") continue;
    std::string alias = node.value("alias", std::string());
    if (alias.empty() || alias == excluded) continue;
    // Counts nodes that share no word too, so the answer can report 5 considered and still name no
    // candidate; 30 are reported as 12.
    ++considered;
    auto fields = ctx.store.load()->node_fields(node["node_id"]);
    std::string about = alias;
    // A node without a readable description is judged by its alias alone.
    if (fields && fields->contains("description") && (*fields)["description"].is_string())
      about += " " + (*fields)["description"].get<std::string>();
    size_t score = shared_words(wanted, about);
    // The strict comparison keeps the first of equal nodes and never picks a score of 0, so `best`
    // stays null when nothing matches.
    if (score > best_score) {
      best_score = score;
      best = Json{{"id", node["node_id"]}, {"label", alias}, {"detail", ""}};
    }
  }
  Json out{{"ok", true},
           {"network_id", *network},
           {"revision", revision_of(p)},
           {"scene", *scene},
           {"count", std::min(considered, kMaxCandidates)},
           {"candidate", best}};
  if (*scene == "review") {
    std::string evidence = body->value("evidence", std::string());
    // The empty case must come first: with no words, 0 == 0 would read as "supported". Otherwise
    // every word of the text must occur in the evidence, and a single absent one gives "missing".
    out["verdict"] = wanted.empty()                                    ? "unclear"
                     : shared_words(wanted, evidence) == wanted.size() ? "supported"
                                                                       : "missing";
  }
  reply_json(res, 200, out);
}

void handle_next_advice(HubContext& ctx, const httplib::Request& req, httplib::Response& res) {
  auto who = authenticate_user(ctx, req, res);
  if (!who) return;
  auto network = required_query_network(ctx, *who, req, res);
  if (!network) return;
  auto body = read_json_body(req, res);
  if (!body) return;
  std::lock_guard lock(plugin_state().mutex);
  // One answer is kept per network, so a second call before any advice is asked replaces the
  // first.
  plugin_state().next_advice[*network] = *body;
  reply_ok(res, Json::object());
}

}  // namespace

Json decision_stream_fields(HubContext& ctx, const Principal& who, const std::string& network) {
  auto role = ctx.store.load()->member_role(network, who.user_id);
  // The order decides: a Hub administrator who is a viewer in this network is reported as "admin".
  std::string access = administers(ctx, who, network)        ? "admin"
                       : role && *role && **role == "viewer" ? "viewer"
                                                             : "member";
  std::lock_guard lock(plugin_state().mutex);
  Json out = stream_fields(plugin_state().plugins[network]);
  out["decision_access"] = access;
  return out;
}

void add_decision_routes(httplib::Server& http, HubContext& ctx) {
  http.Get("/api/plugins/decisions", [&ctx](const httplib::Request& req, httplib::Response& res) {
    handle_read(ctx, req, res);
  });
  http.Put("/api/plugins/decisions", [&ctx](const httplib::Request& req, httplib::Response& res) {
    handle_write(ctx, req, res);
  });
  http.Post("/api/plugins/decisions", [&ctx](const httplib::Request& req, httplib::Response& res) {
    handle_advice(ctx, req, res);
  });
  // Read once, at registration: without this setting the route is not there at all.
  if (ctx.settings.knobs.test_api) {
    http.Post("/api/standin/decisions/next-advice",
              [&ctx](const httplib::Request& req, httplib::Response& res) {
                handle_next_advice(ctx, req, res);
              });
  }
}

}  // namespace tessiva
