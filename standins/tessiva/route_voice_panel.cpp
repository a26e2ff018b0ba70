// The administrators' voice page of a network: the three voice features the
// Hub serves (realtime calls, recognition, read-aloud), read by anyone of the
// network and written one feature at a time by its owner or administrators.
// The Doubao key is kept, never answered: only its last four characters come
// back. In memory, like the rest of the stand-in's voice state.
#include "route_helpers.h"
#include "routes.h"

#include <array>
#include <map>
#include <mutex>
#include <set>

namespace tessiva {

namespace {

// Keeps each network's voice settings in a process-wide map and serves them through a GET and a
// PUT on one path. Both handlers authenticate first, resolve the network from the query, and end
// in the same JSON builder, so a save answers with the full page just as a read does. A save
// checks the whole request into a fresh value before it takes the mutex, then replaces one
// feature's entry. The mutex guards the map and the panels inside it, and stays held while the
// reply is built from them.
struct Feature {
  bool enabled = false;
  std::string source;
  std::string model;
  std::string voice;
  std::vector<std::string> members;
};

// The map holds an entry only for a feature that has been saved; the key is one per network,
// shared by its features.
struct Panel {
  std::map<std::string, Feature> features;
  std::string doubao_key;
};

struct PanelState {
  std::mutex mutex;
  std::map<std::string, Panel> panels;
};

// The function-local static is built once on first use, even with concurrent requests, so both
// handlers lock the same mutex.
PanelState& panel_state() {
  static PanelState state;
  return state;
}

// The reply is built from this list, while handle_save tests the same names by hand: a new feature
// has to go into both, and into the "api" values of model_choices if it is to be enabled.
constexpr std::array<const char*, 3> kFeatures = {"realtime", "asr", "tts"};

// The models the stand-in's providers offer, with the API each supports.
const Json& model_choices() {
  // A source's prefix matters beyond this table: handle_save demands a stored key for sources that
  // begin with "doubao".
  static const Json models = Json::array({
      {{"source", "grok"},
       {"id", "grok-voice-latest"},
       {"label", "Grok Voice"},
       {"api", "realtime"}},
      {{"source", "grok"},
       {"id", "grok-voice-3.0"},
       {"label", "Grok Voice 3.0"},
       {"api", "realtime"}},
      {{"source", "doubao-flash"},
       {"id", "bigmodel-flash"},
       {"label", "豆包 · 极速版"},
       {"api", "asr"}},
      {{"source", "doubao-tts"},
       {"id", "seed-tts-2.0"},
       {"label", "豆包 · 超拟人朗读"},
       {"api", "tts"}},
  });
  return models;
}

// All three values must match within one entry, so "grok" with "grok-voice-3.0" is accepted for
// "realtime" and refused for "asr".
bool model_offered(const std::string& feature, const std::string& source, const std::string& id) {
  for (const Json& m : model_choices()) {
    if (m["api"] == feature && m["source"] == source && m["id"] == id) return true;
  }
  return false;
}

// A Hub admin passes for any network; everyone else needs the owner or admin role in this one. A
// lookup that fails counts as no permission, not as an error reply.
bool may_manage(HubContext& ctx, const Principal& who, const std::string& network) {
  auto hub = ctx.store.load()->hub_role(who.user_id);
  if (hub && *hub == "admin") return true;
  auto role = ctx.store.load()->member_role(network, who.user_id);
  return role && *role && (**role == "owner" || **role == "admin");
}

// "abcd1234" becomes "…1234", an empty key gives an empty hint, and a key under four bytes gives
// the ellipsis alone, which still tells that one is set.
std::string key_hint(const std::string& key) {
  return key.size() < 4 ? (key.empty() ? "" : "…") : "…" + key.substr(key.size() - 4);
}

// The caller must hold the panel mutex, since the panel is passed by reference into the shared
// map.
ravo::Result<Json> panel_json(HubContext& ctx, const std::string& network, const Panel& panel,
                              bool manage) {
  Json features = Json::object();
  for (const char* name : kFeatures) {
    auto found = panel.features.find(name);
    // A feature never saved is shown with the defaults, disabled and with empty fields, so the
    // reply has all three keys from the start.
    Feature f = found == panel.features.end() ? Feature{} : found->second;
    Json entry{{"enabled", f.enabled},
               {"paused", false},
               {"source", f.source},
               {"model", f.model},
               {"members", f.members}};
    if (std::string(name) == "tts") entry["voice"] = f.voice;
    features[name] = entry;
  }
  // TRY hands a failed lookup back to the caller, which turns it into an internal error reply.
  auto members = TRY(ctx.store.load()->network_members(network));
  Json people = Json::array();
  for (const Json& m : members) {
    std::string name = m.value("display_name", std::string());
    // An empty or absent display name falls back to the username.
    people.push_back(Json{{"user_id", m["user_id"]},
                          {"name", name.empty() ? m["username"] : Json(name)},
                          {"role", m["role"]}});
  }
  return Json{{"ok", true},
              {"network_id", network},
              {"can_manage", manage},
              {"features", features},
              {"models", model_choices()},
              {"members", people},
              {"doubao", {{"key_hint", key_hint(panel.doubao_key)}}}};
}

void handle_read(HubContext& ctx, const httplib::Request& req, httplib::Response& res) {
  auto who = authenticate_user(ctx, req, res);
  if (!who) return;
  auto network = required_query_network(ctx, *who, req, res);
  if (!network) return;
  // Indexing the map creates an empty panel on a network's first read, so even a read changes the
  // map and needs the lock.
  std::lock_guard lock(panel_state().mutex);
  auto body =
      panel_json(ctx, *network, panel_state().panels[*network], may_manage(ctx, *who, *network));
  if (!body) return reply_internal(res, body.error());
  reply_json(res, 200, *body);
}

// The chosen members, each of the network, once and in order.
std::optional<std::vector<std::string>> network_member_ids_checked(HubContext& ctx,
                                                                   const std::string& network,
                                                                   const Json& body,
                                                                   httplib::Response& res) {
  // An empty optional means the error reply is already written and the caller must just return; an
  // empty list is a valid result, also given when the field is absent.
  std::vector<std::string> out;
  if (!body.contains("members")) return out;
  if (!body["members"].is_array()) {
    reply_error(res, 400, "invalid type for field `members`, expected array");
    return std::nullopt;
  }
  auto ids = ctx.store.load()->network_member_ids(network);
  if (!ids) {
    reply_internal(res, ids.error());
    return std::nullopt;
  }
  std::set<std::string> known(ids->begin(), ids->end());
  std::set<std::string> seen;
  for (const Json& m : body["members"]) {
    if (!m.is_string() || !known.count(m.get<std::string>())) {
      reply_error(res, 400, "unknown_member");
      return std::nullopt;
    }
    // The insert reports whether the id is new, so ["b","a","b"] yields ["b","a"]: the set finds
    // repeats, the vector keeps the request's order.
    if (seen.insert(m.get<std::string>()).second) out.push_back(m.get<std::string>());
  }
  return out;
}

// The feature is replaced, not merged: an omitted "enabled" turns it off, and omitted source,
// model, voice or members become empty. Only the key survives being left out.
void handle_save(HubContext& ctx, const httplib::Request& req, httplib::Response& res) {
  auto who = authenticate_user(ctx, req, res);
  if (!who) return;
  auto network = required_query_network(ctx, *who, req, res);
  if (!network) return;
  if (!may_manage(ctx, *who, *network)) return reply_error(res, 403, "forbidden");
  auto body = read_json_body(req, res);
  if (!body) return;
  auto feature = string_field(*body, "feature");
  if (!feature) return reply_error(res, 400, feature.error());
  if (*feature != "realtime" && *feature != "asr" && *feature != "tts")
    return reply_error(res, 400, "invalid_feature");
  Feature next;
  auto enabled = optional_bool_field(*body, "enabled");
  if (!enabled) return reply_error(res, 400, enabled.error());
  next.enabled = enabled->value_or(false);
  // Each field name is paired with a pointer to its place in the new value, so the three share one
  // check and one default.
  for (auto [name, into] : {std::pair{"source", &next.source}, std::pair{"model", &next.model},
                            std::pair{"voice", &next.voice}}) {
    auto value = optional_string_field(*body, name);
    if (!value) return reply_error(res, 400, value.error());
    if (*value && has_control_characters(**value)) return reply_error(res, 400, "invalid_value");
    *into = value->value_or("");
  }
  auto wanted_members = network_member_ids_checked(ctx, *network, *body, res);
  if (!wanted_members) return;
  next.members = *wanted_members;
  // These checks apply only when the feature is being enabled; a disabled one may be saved with no
  // model or voice.
  if (next.enabled && !model_offered(*feature, next.source, next.model))
    return reply_error(res, 400, "invalid_model");
  if (next.enabled && *feature == "tts" && next.voice.empty())
    return reply_error(res, 400, "voice_required");
  auto key = optional_string_field(*body, "doubao_key");
  if (!key) return reply_error(res, 400, key.error());
  std::lock_guard lock(panel_state().mutex);
  Panel& panel = panel_state().panels[*network];
  // An absent or empty key keeps the stored one, so a page that only knows the hint can save
  // without sending the key again.
  if (*key && !(*key)->empty()) panel.doubao_key = **key;
  // Comes after the key is stored, so one request can both supply the first key and enable a
  // feature. The rfind from position 0 is a prefix test: "doubao-tts" matches, "grok" does not.
  if (next.enabled && next.source.rfind("doubao", 0) == 0 && panel.doubao_key.empty())
    return reply_error(res, 400, "doubao_key_required");
  panel.features[*feature] = next;
  // Management is passed as true because may_manage has already let this caller through.
  auto reply = panel_json(ctx, *network, panel, true);
  if (!reply) return reply_internal(res, reply.error());
  reply_json(res, 200, *reply);
}

}  // namespace

// The handlers hold the context by reference, so it has to outlive the server.
void add_voice_panel_routes(httplib::Server& http, HubContext& ctx) {
  http.Get("/api/voice/models", [&ctx](const httplib::Request& req, httplib::Response& res) {
    handle_read(ctx, req, res);
  });
  http.Put("/api/voice/models", [&ctx](const httplib::Request& req, httplib::Response& res) {
    handle_save(ctx, req, res);
  });
}

}  // namespace tessiva
