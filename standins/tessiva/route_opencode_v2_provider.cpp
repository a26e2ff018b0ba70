// The model providers an OpenCode V2 node keeps for itself, as the Hub
// relays their management (POST /api/nodes/{id}/opencode-v2/provider, then
// GET .../provider/{request} until the node answers). The node's side is
// played here: each read moves a request one step (pending, in progress,
// pulled) until the node runs the operation and the request succeeds.
// Typed keys are kept only as their SHA-256 and length.
#include "api_token.h"
#include "mcp_hub_providers.h"
#include "route_helpers.h"
#include "routes.h"

#include "common/uuid.h"

#include <algorithm>
#include <map>
#include <mutex>
#include <vector>

namespace tessiva {

namespace {

// One stored sign-in of a node. A "key" credential has either a key_ref or a hash and length of
// the typed key; the oauth and command ones leave all three empty.
struct Credential {
  std::string id;
  std::string integration;
  std::string label;
  std::string method;  // key, oauth
  bool active = false;
  std::string key_ref;
  std::string key_sha256;
  size_t key_length = 0;
  int64_t created_at = 0;
  int64_t updated_at = 0;
};

// A sign-in in progress. It leaves "pending" once, for completed or cancelled, and then stays in
// the map so that its status can still be read.
struct Attempt {
  std::string id;
  std::string integration;
  std::string status;  // pending, completed, cancelled
  int64_t expires_at = 0;
  std::string kind = "oauth";  // oauth, command
  // Counts status reads of command sign-ins alone, and just while they are pending.
  int status_reads = 0;
};

// A command sign-in finishes on the node by itself; the second status read
// after its start finds it done.
constexpr int kCommandReadsToFinish = 2;

// All that one simulated node remembers between operations. It is created empty when a request or
// a test route first names the node.
struct NodeWorld {
  std::vector<Credential> credentials;
  std::map<std::string, Json> custom;  // by provider id, never holding a key
  // Header and env values of custom providers: SHA-256 and length only.
  std::map<std::string, std::pair<std::string, size_t>> custom_values;
  std::map<std::string, Attempt> attempts;
  // One counter for credentials and attempts, raised before use: on a new node an OAuth start
  // gives att_1 and its completion cred_2. It is never lowered, so deleting a credential does not
  // free its id.
  int64_t serial = 0;
  // The next operations' fate, set by a test: stay_pending, fail, expire, weird.
  std::string script;
};

// One relayed operation, from the POST until it reaches a final status. The body is kept because
// the operation runs during a later GET.
struct Pending {
  std::string node_id;
  std::string network_id;
  Json body;
  // Counts the moves before the operation runs: 0 after the POST, 1 in progress, 2 pulled.
  int step = 0;
  Json result;
  std::string status = "pending";
  std::string error;
};

// The mutex covers both maps and everything inside them; helpers that take a NodeWorld expect the
// caller to hold it.
struct State {
  std::mutex lock;
  std::map<std::string, NodeWorld> nodes;
  std::map<std::string, Pending> requests;
};

// A function-local static, so the nodes and requests belong to the process and not to one
// HubContext. Its first use by several threads at once is safe by the language.
State& state() {
  static State s;
  return s;
}

Json method_field(const char* name, const char* label, const char* type, bool required,
                  bool secret) {
  return Json{
      {"name", name}, {"label", label}, {"type", type}, {"required", required}, {"secret", secret}};
}

// The fixed catalogue of sign-in methods. The start operations in run_operation name "openai" and
// "anthropic" themselves, so moving the oauth or command method to another entry needs a change
// there too.
Json integrations() {
  Json key{{"type", "key"}, {"label", "API Key"}};
  // A copy, so that the extra fields appear on this entry and the plain key method stays as it is
  // for the others.
  Json region = key;
  region["fields"] =
      Json::array({Json{{"name", "region"},
                        {"label", "Region"},
                        {"type", "select"},
                        {"options", Json::array({"global", "cn"})},
                        {"default", "global"}},
                   method_field("organization", "Organization", "string", false, false)});
  Json oauth{{"type", "oauth"}, {"label", "ChatGPT"}, {"mode", "code"}};
  Json command{{"type", "command"}, {"label", "Claude CLI"}};
  return Json::array(
      {Json{{"id", "deepseek"}, {"name", "DeepSeek"}, {"methods", Json::array({key})}},
       Json{{"id", "openai"}, {"name", "OpenAI"}, {"methods", Json::array({key, oauth})}},
       Json{
           {"id", "anthropic"}, {"name", "Anthropic"}, {"methods", Json::array({region, command})}},
       Json{{"id", "moonshotai"},
            {"name", "Moonshot AI"},
            {"description", "Kimi"},
            {"methods", Json::array({key})}}});
}

bool known_integration(const std::string& id) {
  for (const auto& entry : integrations()) {
    if (entry["id"] == id) return true;
  }
  return false;
}

// The reported view: the key reference, hash and length are left out.
Json credential_json(const Credential& c) {
  return Json{{"id", c.id},
              {"integrationID", c.integration},
              {"label", c.label},
              {"methodType", c.method},
              {"active", c.active},
              {"createdAt", c.created_at},
              {"updatedAt", c.updated_at}};
}

Json credentials_json(const NodeWorld& world) {
  Json out = Json::array();
  for (const auto& c : world.credentials) out.push_back(credential_json(c));
  return out;
}

Json custom_json(const NodeWorld& world) {
  Json out = Json::array();
  for (const auto& [id, provider] : world.custom) out.push_back(provider);
  return out;
}

// Missing and non-string values both read as "", so an operation cannot tell a field left out from
// an empty one.
std::string text_of(const Json& body, const char* name) {
  auto it = body.find(name);
  return it != body.end() && it->is_string() ? it->get<std::string>() : std::string();
}

// The pointer goes into the credentials vector and is void as soon as an entry is added or
// removed.
Credential* find_credential(NodeWorld& world, const std::string& id) {
  for (auto& c : world.credentials) {
    if (c.id == id) return &c;
  }
  return nullptr;
}

// Keeps one active credential per integration: the chosen one is switched on, its siblings off,
// and other integrations are not touched. It compares ids, so chosen may be an element of the same
// vector.
void activate(NodeWorld& world, Credential& chosen) {
  for (auto& c : world.credentials) {
    if (c.integration == chosen.integration) c.active = c.id == chosen.id;
  }
}

// An unknown or empty protocol falls through to the responses package.
const char* package_of(const std::string& protocol) {
  if (protocol == "anthropic-messages") return "@opencode/ai/providers/anthropic";
  if (protocol == "openai-chat-completions") return "@opencode/ai/providers/openai-compatible";
  return "@opencode/ai/providers/openai/responses";
}

// A provider the node took shows in the catalogue it reports next.
constexpr const char* kCatalogueAddition = "catalogue_addition";

// An empty error means success. node_fields stays null for operations that change nothing in the
// node's record, and handle_get then skips the store.
struct Outcome {
  Json result;
  std::string error;  // a failed operation's code
  Json node_fields;   // what the node reports afterwards
};

// Carries out one operation on the node's world and returns its result or an error code.
// handle_get calls it with the State mutex held, so nothing in here may lock that mutex again: it
// is not recursive.
Outcome run_operation(HubContext& ctx, NodeWorld& world, const Pending& request) {
  const Json& body = request.body;
  const std::string op = text_of(body, "op");
  const int64_t now = now_ms();
  auto fail = [](const char* code) { return Outcome{Json(), code, Json()}; };
  if (op == "list_integrations") return {Json{{"integrations", integrations()}}, "", Json()};
  if (op == "get_integration") {
    for (const auto& entry : integrations()) {
      if (entry["id"] == text_of(body, "integrationID")) {
        return {Json{{"integration", entry}}, "", Json()};
      }
    }
    return fail("integration_not_found");
  }
  if (op == "connect_key") {
    const std::string integration = text_of(body, "integrationID");
    if (!known_integration(integration)) return fail("integration_not_found");
    const std::string key = text_of(body, "key");
    const std::string ref = text_of(body, "secretKeyRef");
    // Equal means both are given or neither is, so exactly one of the typed key and the vault
    // reference gets past this line.
    if (key.empty() == ref.empty()) return fail("key_or_secret_ref_required");
    Credential c{"cred_" + std::to_string(++world.serial),
                 integration,
                 text_of(body, "label"),
                 "key",
                 true,
                 ref,
                 key.empty() ? "" : token_hash(key),
                 key.size(),
                 now,
                 now};
    world.credentials.push_back(c);
    // The element is taken from the vector again because push_back may have moved the storage. The
    // new credential starts out active, and this call switches off the earlier ones of its
    // integration.
    activate(world, world.credentials.back());
    return {Json{{"credential", credential_json(world.credentials.back())}}, "", Json()};
  }
  if (op == "oauth_start") {
    const std::string integration = text_of(body, "integrationID");
    // The same check refuses an unknown integration and a known one without OAuth.
    if (integration != "openai") return fail("method_not_supported");
    Attempt attempt{"att_" + std::to_string(++world.serial), integration, "pending",
                    now + 10 * 60 * 1000};
    // Stored under its own id, which the client must send back as attemptID to complete, cancel or
    // query it.
    world.attempts[attempt.id] = attempt;
    return {Json{{"attempt",
                  Json{{"id", attempt.id},
                       {"status", "pending"},
                       {"mode", "code"},
                       {"url", "https://auth.openai.com/oauth/authorize?state=" + attempt.id},
                       {"expiresAt", attempt.expires_at}}}},
            "", Json()};
  }
  // Status, complete and cancel share one reply, so a cancel or complete on an attempt that is
  // already settled changes nothing and just reports where it stands.
  if (op == "oauth_status" || op == "oauth_complete" || op == "oauth_cancel") {
    auto found = world.attempts.find(text_of(body, "attemptID"));
    if (found == world.attempts.end()) return fail("attempt_not_found");
    Attempt& attempt = found->second;
    if (op == "oauth_cancel" && attempt.status == "pending") attempt.status = "cancelled";
    if (op == "oauth_complete" && attempt.status == "pending") {
      // The attempt stays pending after this failure, so the client can send the code again.
      if (text_of(body, "code").empty()) return fail("code_required");
      attempt.status = "completed";
      // Created inside the pending check, so a repeated complete does not add a second credential.
      world.credentials.push_back(Credential{"cred_" + std::to_string(++world.serial),
                                             attempt.integration, "", "oauth", true, "", "", 0, now,
                                             now});
      activate(world, world.credentials.back());
    }
    return {Json{{"attempt", Json{{"id", attempt.id},
                                  {"status", attempt.status},
                                  {"mode", "code"},
                                  {"expiresAt", attempt.expires_at}}}},
            "", Json()};
  }
  if (op == "list_credentials") return {Json{{"credentials", credentials_json(world)}}, "", Json()};
  if (op == "command_start") {
    const std::string integration = text_of(body, "integrationID");
    if (integration != "anthropic") return fail("method_not_supported");
    Attempt attempt{"cmd_" + std::to_string(++world.serial),
                    integration,
                    "pending",
                    now + 5 * 60 * 1000,
                    "command",
                    0};
    world.attempts[attempt.id] = attempt;
    return {Json{{"attempt", Json{{"id", attempt.id},
                                  {"status", "pending"},
                                  {"instructions", "claude setup-token"},
                                  {"expiresAt", attempt.expires_at}}}},
            "", Json()};
  }
  // Attempts of both kinds share one map, so the kind is checked as well; an OAuth attempt id is
  // answered as not found here.
  if (op == "command_status" || op == "command_cancel") {
    auto found = world.attempts.find(text_of(body, "attemptID"));
    if (found == world.attempts.end() || found->second.kind != "command") {
      return fail("attempt_not_found");
    }
    Attempt& attempt = found->second;
    if (op == "command_cancel" && attempt.status == "pending") attempt.status = "cancelled";
    // The increment comes last in the condition and so runs just for a status read of a pending
    // attempt. The first read makes the count 1 and stays pending, the second makes it 2 and
    // completes.
    if (op == "command_status" && attempt.status == "pending" &&
        ++attempt.status_reads >= kCommandReadsToFinish) {
      attempt.status = "completed";
      world.credentials.push_back(Credential{"cred_" + std::to_string(++world.serial),
                                             attempt.integration, "", "command", true, "", "", 0,
                                             now, now});
      activate(world, world.credentials.back());
    }
    return {Json{{"attempt", Json{{"id", attempt.id},
                                  {"status", attempt.status},
                                  {"expiresAt", attempt.expires_at}}}},
            "", Json()};
  }
  if (op == "rename_credential" || op == "activate_credential" || op == "delete_credential") {
    Credential* c = find_credential(world, text_of(body, "credentialID"));
    if (!c) return fail("credential_not_found");
    if (op == "rename_credential") {
      c->label = text_of(body, "label");
      // Renaming is the one operation that moves updated_at; activating leaves it alone.
      c->updated_at = now;
    } else if (op == "activate_credential") {
      activate(world, *c);
    } else {
      // The id is copied first because erase_if shifts the elements, and c points into that same
      // vector. c must not be used after the erase.
      const std::string id = c->id;
      std::erase_if(world.credentials, [&](const Credential& x) { return x.id == id; });
    }
    return {Json{{"credentials", credentials_json(world)}}, "", Json()};
  }
  if (op == "list_custom_providers") return {Json{{"providers", custom_json(world)}}, "", Json()};
  if (op == "upsert_custom_provider") {
    const std::string id = text_of(body, "id");
    if (id.empty()) return fail("invalid_provider_id");
    Json settings = body.value("settings", Json::object());
    if (!settings.is_object()) return fail("invalid_settings");
    // The provider object is sent back by the list operations as it is stored, so a key or headers
    // tucked into settings are dropped before they get there.
    settings.erase("apiKey");
    settings.erase("headers");
    Json provider{{"id", id},
                  {"name", body.value("name", id)},
                  {"package", body.value("package", "")},
                  {"settings", settings},
                  {"models", body.value("models", Json::array())}};
    // Header and environment values may be keys: the node keeps them, and
    // reports only which names are set and how long each value is. An
    // upsert replaces them all.
    std::erase_if(world.custom_values,
                  [&](const auto& entry) { return entry.first.rfind(id + "\n", 0) == 0; });
    // Both parts are optional and treated alike: the reported provider gets names and lengths,
    // while the hashes go to custom_values.
    for (const char* part : {"headers", "env"}) {
      auto given = body.find(part);
      if (given == body.end()) continue;
      if (!given->is_object()) return fail("invalid_provider_fields");
      Json stored = Json::array();
      for (const auto& [name, value] : given->items()) {
        if (!value.is_string()) return fail("invalid_provider_fields");
        const auto& text = value.get_ref<const std::string&>();
        stored.push_back(Json{{"name", name}, {"length", text.size()}});
        // Newlines separate the parts of the key, as in "acme", "headers", "X-Key". The one after
        // the id also makes the prefix erase above hit "acme" without touching "acme2".
        world.custom_values[id + "\n" + part + "\n" + name] = {token_hash(text), text.size()};
      }
      provider[part] = std::move(stored);
    }
    if (!text_of(body, "apiKeyEnvName").empty()) {
      provider["apiKeyEnvName"] = text_of(body, "apiKeyEnvName");
    }
    if (!text_of(body, "apiKey").empty() || !text_of(body, "secretKeyRef").empty()) {
      // Only a marker of where the key comes from. If both a key and a reference are sent, the
      // reference decides and it reads "vault".
      provider["credential"] = text_of(body, "secretKeyRef").empty() ? "key" : "vault";
    } else if (auto kept = world.custom.find(id);
               kept != world.custom.end() && kept->second.contains("credential")) {
      // No key in the upsert keeps the one the node already holds.
      provider["credential"] = kept->second["credential"];
    }
    // Replaces the former entry completely; apart from the credential marker, a field left out of
    // the upsert is gone.
    world.custom[id] = provider;
    return {Json{{"provider", provider}}, "", Json()};
  }
  if (op == "delete_custom_provider") {
    const std::string model = text_of(body, "model");
    if (model.empty()) {
      // erase returns the number of entries removed, so 0 means that the id was not there.
      if (world.custom.erase(text_of(body, "providerID")) == 0) return fail("provider_not_found");
      return {Json{{"providers", custom_json(world)}}, "", Json()};
    }
    // With a model only that model goes; the provider and its other models stay.
    auto found = world.custom.find(text_of(body, "providerID"));
    if (found == world.custom.end()) return fail("provider_not_found");
    // A reference into the stored provider, so the assignment at the end of this branch changes
    // the node's world directly.
    Json& models = found->second["models"];
    if (!models.is_array()) return fail("model_not_found");
    const auto before = models.size();
    Json kept = Json::array();
    for (const auto& m : models) {
      // A model may be stored as an object with modelID or as a plain string. An entry of another
      // shape counts as "" and is kept, since model is not empty here.
      const std::string id = m.is_object()   ? m.value("modelID", "")
                             : m.is_string() ? m.get<std::string>()
                                             : "";
      if (id != model) kept.push_back(m);
    }
    // An unchanged count means that nothing matched; the stored list is then left alone.
    if (kept.size() == before) return fail("model_not_found");
    models = std::move(kept);
    return {Json{{"providers", custom_json(world)}}, "", Json()};
  }
  // Takes over a provider the Hub manages: looks up its record, writes a matching custom provider
  // into the node's world, records the binding with the Hub and hands back the fields the node
  // will report.
  if (op == "apply_hub_provider") {
    const std::string hub_id = text_of(body, "hubProviderId");
    auto record = hub_provider_record(ctx, request.network_id, hub_id);
    if (!record) return fail("hub_provider_not_found");
    // A missing flag counts as false, so the record must state both that it is enabled and that it
    // has a credential.
    if (!record->value("enabled", false) || !record->value("credential_present", false)) {
      return fail("hub_provider_unusable");
    }
    std::string model = text_of(body, "model");
    // Without a model in the body the first one of the Hub's record is used.
    if (model.empty() && (*record)["models"].is_array() && !(*record)["models"].empty()) {
      model = (*record)["models"][0].get<std::string>();
    }
    const std::string id = "hub-" + hub_id;
    const std::string protocol = record->value("protocol", "");
    // Applying the same Hub provider again overwrites this entry, so its model list holds just the
    // latest choice. The "hub-" prefix marks the ids made here.
    world.custom[id] = Json{{"id", id},
                            {"name", record->value("label", hub_id)},
                            {"package", package_of(protocol)},
                            {"settings", Json{{"baseURL", record->value("baseUrl", "")}}},
                            {"models", Json::array({Json{{"modelID", model}}})},
                            {"hubProviderId", hub_id},
                            {"credential", "hub"}};
    // With hub_id "7" and model "m1" this is "hub-7/m1".
    const std::string effective = id + "/" + model;
    std::string alias;
    // The alias is optional: if the lookup fails or the node has none, the binding is recorded
    // with an empty one.
    if (auto named = ctx.store.load()->node_alias(request.node_id); named && *named) {
      alias = **named;
    }
    record_opencode_v2_binding(ctx, request.network_id, hub_id, request.node_id, alias,
                               record->value("revision", int64_t{0}));
    // The first two node fields are saved as they are. The catalogue addition is a private note to
    // handle_get, which removes it and merges it into the node's catalogue.
    return {Json{{"providerID", id}, {"model", effective}}, "",
            Json{{"model", effective},
                 {"model_effective", effective},
                 {kCatalogueAddition, Json{{"providerId", id}, {"id", model}}}}};
  }
  // The POST accepts any non-empty op, so a misspelled one shows up here, as a failed request on a
  // later read.
  return fail("unknown_op");
}

// Either field is enough, so a node that reports just one of them still counts.
bool is_v2_node(const Json& fields) {
  if (text_of(fields, "runtime") == "opencode-v2") return true;
  return text_of(fields, "opencode_generation") == "v2";
}

struct Target {
  std::string node_id;
  std::string network_id;
  std::string request_id;
};

// Common entry check for the POST and the GET. An empty result means that the reply has already
// been written, so the caller must return without touching res.
std::optional<Target> provider_target(HubContext& ctx, const httplib::Request& req,
                                      httplib::Response& res) {
  auto who = authenticate(ctx, req, res);
  if (!who) return std::nullopt;
  if (who->kind != TokenKind::user) {
    reply_error(res, 403, "user_token_required");
    return std::nullopt;
  }
  auto segments = raw_segments_after(req, "/api/nodes/");
  // After the prefix come the node id, "opencode-v2", "provider" and perhaps a request id, so 3 or
  // 4 segments are valid.
  if (segments.size() < 3 || segments.size() > 4 || segments[1] != "opencode-v2" ||
      segments[2] != "provider") {
    reply_error(res, 404, "not_found");
    return std::nullopt;
  }
  Target target{segments[0], "", segments.size() == 4 ? segments[3] : ""};
  auto network = ctx.store.load()->node_network(target.node_id);
  if (!network) {
    reply_internal(res, network.error());
    return std::nullopt;
  }
  if (!*network) {
    reply_error(res, 404, "node_not_found");
    return std::nullopt;
  }
  auto networks = visible_networks(ctx, *who, res);
  if (!networks) return std::nullopt;
  // An unknown node was answered with 404 above; a known one outside the caller's networks gets
  // 403.
  if (!contains(*networks, **network)) {
    reply_error(res, 403, "permission_denied");
    return std::nullopt;
  }
  // Filled in after the membership check, so a returned Target names a network the caller can see.
  target.network_id = **network;
  return target;
}

// result goes out for a succeeded request and error for one that has a code. An expired request
// has neither, so a client must go by status.
Json status_reply(const std::string& request_id, const Pending& p) {
  Json reply{{"ok", true}, {"request_id", request_id}, {"status", p.status}};
  if (p.status == "succeeded") {
    reply["result"] = p.result;
    reply["executor_node_id"] = p.node_id;
  }
  if (!p.error.empty()) {
    reply["error"] = p.error;
    reply["message"] = p.error;
  }
  return reply;
}

// Only queues the operation. Nothing on the node changes until later GETs have moved the request
// to its run.
void handle_post(HubContext& ctx, const httplib::Request& req, httplib::Response& res) {
  auto target = provider_target(ctx, req, res);
  if (!target) return;
  // The shared path pattern also lets a POST with a request id through; it ends here.
  if (!target->request_id.empty()) return reply_error(res, 404, "not_found");
  auto fields = ctx.store.load()->node_fields(target->node_id);
  if (!fields) return reply_internal(res, fields.error());
  // A node of another runtime has no such route, as an old Hub has none.
  if (!is_v2_node(*fields)) return reply_json(res, 404, Json::object());
  auto body = read_json_body(req, res);
  if (!body) return;
  if (!body->is_object() || text_of(*body, "op").empty())
    return reply_error(res, 400, "op_required");
  auto request_id = ravo::random_uuid_v4();
  if (!request_id) return reply_internal(res, request_id.error());
  State& s = state();
  std::lock_guard guard(s.lock);
  Pending pending;
  pending.node_id = target->node_id;
  pending.network_id = target->network_id;
  pending.body = *body;
  // The prefix is part of the map key, so the client must send back the whole id it was given.
  s.requests["ocp_" + *request_id] = pending;
  reply_json(res, 202, status_reply("ocp_" + *request_id, pending));
}

// Reading is what drives the request. After the POST the first GET answers in_progress, the second
// pulled, and the third runs the operation and answers with its outcome; later ones repeat that
// outcome.
void handle_get(HubContext& ctx, const httplib::Request& req, httplib::Response& res) {
  auto target = provider_target(ctx, req, res);
  if (!target) return;
  if (target->request_id.empty()) return reply_error(res, 404, "not_found");
  Json node_fields;
  Json reply;
  {
    // The lock covers the step and the copy of the reply, so two reads at once cannot run the
    // operation twice. It ends before this handler's own work on the node's fields.
    State& s = state();
    std::lock_guard guard(s.lock);
    auto found = s.requests.find(target->request_id);
    // Access was checked for the node in the path, so a request of another node must not be
    // readable through it.
    if (found == s.requests.end() || found->second.node_id != target->node_id) {
      return reply_error(res, 404, "request_not_found");
    }
    Pending& p = found->second;
    NodeWorld& world = s.nodes[p.node_id];
    // Any other status is final and is reported again without running anything.
    if (p.status == "pending" || p.status == "in_progress" || p.status == "pulled") {
      // The script is read at each GET, so one set after the POST still applies, and clearing
      // stay_pending lets the request go on from its last step.
      if (world.script == "stay_pending") {
        // The node never picks it up.
      } else if (p.step < 2) {
        // The step is raised before the comparison: 0 becomes 1 and in_progress, 1 becomes 2 and
        // pulled. The scripted endings below therefore show from the third read on.
        p.status = ++p.step == 1 ? "in_progress" : "pulled";
      } else if (world.script == "fail") {
        p.status = "failed";
        p.error = "node_refused";
      } else if (world.script == "expire") {
        p.status = "expired";
      } else if (world.script == "weird") {
        // A status outside the usual set, to show how a client copes with one. It matches none of
        // the moving states above, so it stays.
        p.status = "weird";
      } else {
        // run_operation changes world in place and reads the body from p; the outcome is then
        // stored in p so that later reads can repeat it.
        Outcome outcome = run_operation(ctx, world, p);
        p.status = outcome.error.empty() ? "succeeded" : "failed";
        p.error = outcome.error;
        p.result = outcome.result;
        node_fields = outcome.node_fields;
      }
    }
    reply = status_reply(found->first, p);
  }
  // Null unless this very read ran an operation that reports fields, so repeated reads do not
  // write to the store again.
  if (node_fields.is_object()) {
    if (node_fields.contains(kCatalogueAddition)) {
      Json model = node_fields[kCatalogueAddition];
      // Removed before the merge so that the private key does not end up among the node's stored
      // fields.
      node_fields.erase(kCatalogueAddition);
      auto fields = ctx.store.load()->node_fields(target->node_id);
      if (!fields) return reply_internal(res, fields.error());
      Json catalogue = fields->value("opencode_catalog", Json::object());
      // The stored catalogue may be missing or of another type. A subscript on a missing name
      // gives null, which the two checks below turn into an empty list.
      if (!catalogue.is_object()) catalogue = Json::object();
      if (!catalogue["providers"].is_array()) catalogue["providers"] = Json::array();
      if (!catalogue["models"].is_array()) catalogue["models"] = Json::array();
      Json provider{{"id", model["providerId"]}};
      auto& providers = catalogue["providers"];
      // Compares whole objects, so applying the same provider and model a second time adds no
      // duplicate to either list.
      if (std::find(providers.begin(), providers.end(), provider) == providers.end()) {
        providers.push_back(provider);
      }
      auto& models = catalogue["models"];
      if (std::find(models.begin(), models.end(), model) == models.end()) models.push_back(model);
      node_fields["opencode_catalog"] = std::move(catalogue);
    }
    auto saved = ctx.store.load()->merge_node_fields(target->node_id, node_fields);
    if (!saved) return reply_internal(res, saved.error());
  }
  reply_ok(res, std::move(reply));
}

// Test-only: how the node answers its next operations.
void handle_script(HubContext& ctx, const httplib::Request& req, httplib::Response& res) {
  auto who = authenticate_user(ctx, req, res);
  if (!who) return;
  auto body = read_json_body(req, res);
  if (!body) return;
  auto script = optional_string_field(*body, "script");
  if (!script) return reply_error(res, 400, script.error());
  std::string node_id = raw_path_after(req, "/api/standin/opencode-v2/");
  State& s = state();
  std::lock_guard guard(s.lock);
  // A missing or empty script brings back normal behaviour. The script stays until it is replaced;
  // it is not used up by one operation.
  s.nodes[node_id].script = script->value_or("");
  reply_ok(res, Json::object());
}

// Test-only: what the simulated node holds, values as SHA-256 and length.
void handle_world(HubContext& ctx, const httplib::Request& req, httplib::Response& res) {
  auto who = authenticate_user(ctx, req, res);
  if (!who) return;
  std::string node_id = raw_path_after(req, "/api/standin/opencode-v2/");
  State& s = state();
  std::lock_guard guard(s.lock);
  // The subscript creates an empty world for a node not seen before, so the reply then has empty
  // lists instead of an error.
  const NodeWorld& world = s.nodes[node_id];
  Json values = Json::object();
  // Names are the newline-joined keys of custom_values, so a test looks a value up by provider id,
  // part and name.
  for (const auto& [key, stored] : world.custom_values) {
    values[key] = Json{{"sha256", stored.first}, {"length", stored.second}};
  }
  reply_ok(res, Json{{"custom", custom_json(world)},
                     {"credentials", credentials_json(world)},
                     {"values", std::move(values)}});
}

}  // namespace

void add_opencode_v2_provider_routes(httplib::Server& http, HubContext& ctx) {
  // The last group is optional, so one pattern serves both the start and the read; each handler
  // refuses the form that is not its own.
  const char* path = R"(/api/nodes/[^/]+/opencode-v2/provider(/[^/]+)?)";
  http.Post(path, [&ctx](const httplib::Request& req, httplib::Response& res) {
    handle_post(ctx, req, res);
  });
  http.Get(path, [&ctx](const httplib::Request& req, httplib::Response& res) {
    handle_get(ctx, req, res);
  });
  // Without the test_api knob no script can be set, so requests follow the normal steps.
  if (!ctx.settings.knobs.test_api) return;
  http.Post(R"(/api/standin/opencode-v2/[^/]+)",
            [&ctx](const httplib::Request& req, httplib::Response& res) {
              handle_script(ctx, req, res);
            });
  http.Get(
      R"(/api/standin/opencode-v2/[^/]+)",
      [&ctx](const httplib::Request& req, httplib::Response& res) { handle_world(ctx, req, res); });
}

}  // namespace tessiva
