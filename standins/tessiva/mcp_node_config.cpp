/*
 * Applies configuration patches to a node under a revision check and plays out how a simulated
 * node reacts to them. update_node_config_call validates the whole patch first, then takes
 * config_mutex, compares revisions, builds one set of changed fields and stores it. The node field
 * `standin_config_behaviour` picks the reaction. For "restart" the outcome is left in
 * `standin_config_pending`, which node_config_after_read counts down under the same mutex until it
 * reports the update as applied.
 */
#include "mcp_node_config.h"

#include "route_helpers.h"

#include "common/uuid.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <mutex>

namespace tessiva {

namespace {

// Two writes against one revision: the check and the bump go together.
std::mutex config_mutex;

// These flags are refused for every role, owners included, and are matched by exact spelling,
// unlike the credential words below.
constexpr std::array<std::string_view, 5> kLockedFlags{
    "dangerouslySkipPermissions", "copresenceFullAccess", "codexCopresenceFullAccess",
    "approvalPolicy", "sandboxMode"};
// The words are searched for in a folded key, so entries here must be lower case and without
// separators: "private_key" would never match, "privatekey" does.
constexpr std::array<std::string_view, 9> kCredentialWords{"token",  "secret",     "password",
                                                           "passwd", "apikey",     "auth",
                                                           "cookie", "credential", "privatekey"};
constexpr std::array<std::string_view, 4> kUploadKeys{"uploadAllowlist", "upload_allowlist",
                                                      "uploadRoots", "upload_roots"};
// One key outside this list refuses the whole patch. A new key also needs a place in the code that
// copies the patch into the changed fields, or it would be accepted and dropped.
constexpr std::array<std::string_view, 6> kPatchKeys{"agent",    "model", "runtime",
                                                     "channels", "flags", "modelVariant"};

ToolAnswer refusal(std::string_view code) {
  return ToolAnswer{compact_json(Json{{"ok", false}, {"error", code}}), false};
}

template <size_t N>
bool listed(const std::array<std::string_view, N>& list, std::string_view key) {
  return std::find(list.begin(), list.end(), key) != list.end();
}

// Drops underscores, hyphens and white space, lowers the case and looks for a credential word
// anywhere in the rest. "API-Key" folds to "apikey" and matches; "maxTokens" folds to "maxtokens"
// and matches too, because "token" is inside it.
bool credential_like(const std::string& key) {
  std::string folded;
  for (unsigned char ch : key) {
    if (ch == '_' || ch == '-' || std::isspace(ch)) continue;
    folded.push_back(static_cast<char>(std::tolower(ch)));
  }
  return std::any_of(kCredentialWords.begin(), kCredentialWords.end(),
                     [&](std::string_view word) { return folded.find(word) != std::string::npos; });
}

std::string text_arg(const Json& args, std::string_view name) {
  auto it = args.find(name);
  return it != args.end() && it->is_string() ? it->get<std::string>() : std::string();
}

}  // namespace

Json update_node_config_tool_entry() {
  Json properties{{"node_id", Json{{"type", "string"}}},
                  {"base_revision", Json{{"type", "integer"}}},
                  {"patch", Json{{"type", "object"}}},
                  {"network_id", Json{{"type", "string"}}}};
  return Json{
      {"name", kUpdateNodeConfigTool},
      {"description", "Change a node's configuration against the revision last read"},
      {"inputSchema", Json{{"type", "object"},
                           {"properties", std::move(properties)},
                           {"required", Json::array({"node_id", "base_revision", "patch"})}}}};
}

// All checks of the patch's form come before the lock and the first write, so a refused patch
// leaves the node as it was.
ToolAnswer update_node_config_call(HubContext& ctx, const Principal& who, const Json& args) {
  if (!args.is_object()) return refusal("invalid_arguments");
  if (who.kind != TokenKind::user) return refusal("user_token_required");
  const std::string node_id = text_arg(args, "node_id");
  if (node_id.empty()) return refusal("node_id_required");
  auto base = args.find("base_revision");
  if (base == args.end() || !base->is_number_integer()) return refusal("invalid_base_revision");
  auto patch_it = args.find("patch");
  if (patch_it == args.end() || !patch_it->is_object()) return refusal("invalid_patch");
  const Json& patch = *patch_it;
  for (auto& [key, value] : patch.items()) {
    if (!listed(kPatchKeys, key)) return refusal("invalid_patch");
  }

  HubStore& store = *ctx.store.load();
  // The result has two layers: the outer one is empty when the store failed, the inner one when
  // the node has no network on record. They must be tested in this order before `**home` is read.
  auto home = store.node_network(node_id);
  if (!home) return ToolAnswer{"internal_error: storage failure", true};
  if (!*home) return refusal("node_not_found");
  const std::string network_id = text_arg(args, "network_id");
  // network_id is optional here. When given, it only has to agree with the node's own network, and
  // the role is looked up in the latter.
  if (!network_id.empty() && network_id != **home) return refusal("cross_network_node");
  auto role = store.member_role(**home, who.user_id);
  if (!role) return ToolAnswer{"internal_error: storage failure", true};
  if (!*role) return refusal("permission_denied");
  const bool admin = **role == "owner" || **role == "admin";

  Json flags_patch = Json::object();
  if (patch.contains("flags")) {
    if (!patch["flags"].is_object()) return refusal("invalid_flags");
    for (auto& [key, value] : patch["flags"].items()) {
      // The locked and credential tests run before the role test, so being an admin does not open
      // these flags. A null value is refused as well, which means a locked flag cannot be removed
      // this way either.
      if (listed(kLockedFlags, key) || credential_like(key)) return refusal("locked_flag");
      if (listed(kUploadKeys, key)) {
        if (!admin) return refusal("insufficient_role_for_security_flag");
        // Null is let through because it stands for removing the flag when the patch is merged
        // below.
        if (!value.is_null() && !value.is_array()) return refusal("invalid_upload_allowlist");
      }
    }
    flags_patch = patch["flags"];
  }
  if (patch.contains("channels")) {
    if (!patch["channels"].is_array()) return refusal("invalid_channels");
    for (const auto& channel : patch["channels"]) {
      if (!channel.is_string()) return refusal("invalid_channels");
    }
  }

  // Held until the function returns, so that reading the revision, comparing it and storing the
  // next one form one step. Without it two callers with base_revision 4 could both pass the check
  // and both store 5, the later one hiding the earlier change.
  std::lock_guard lock(config_mutex);
  auto fields = store.node_fields(node_id);
  if (!fields) return ToolAnswer{"internal_error: storage failure", true};
  // How the simulated node takes a change, as a test set it.
  const std::string behaviour = fields->value("standin_config_behaviour", "");
  if (behaviour == "unsupported") return refusal("unsupported");
  if (behaviour == "variant_busy" && patch.contains("modelVariant")) return refusal("variant_busy");
  // A node without a stored revision counts as being at 1, so its first update must send
  // base_revision 1.
  const int64_t revision = fields->value("config_revision", int64_t{1});
  if (base->get<int64_t>() != revision) {
    // The answer carries the current revision, so the client can tell how far it was behind. With
    // 7 stored and 5 sent, it gets 7 back and nothing is written.
    return ToolAnswer{
        compact_json(
            Json{{"ok", false}, {"error", "revision_conflict"}, {"config_revision", revision}}),
        false};
  }
  // A node that comes back without moving its revision.
  const int64_t next = behaviour == "same_revision" ? revision : revision + 1;
  Json changed{{"config_revision", next}};
  Json flags = fields->value("flags", Json::object());
  // Flags are merged key by key and null removes one. Stored {"a":1,"b":2} with the patch
  // {"a":null,"c":3} gives {"b":2,"c":3}.
  for (auto& [key, value] : flags_patch.items()) {
    if (value.is_null()) {
      flags.erase(key);
    } else {
      flags[key] = value;
    }
  }
  if (patch.contains("flags")) changed["flags"] = flags;
  // Unlike flags, the channel list is replaced as a whole; an empty array leaves the node with no
  // channels.
  if (patch.contains("channels")) changed["channels"] = patch["channels"];
  for (const char* key : {"agent", "model", "runtime", "modelVariant"}) {
    if (patch.contains(key)) changed[key] = patch[key];
  }
  auto uuid = ravo::random_uuid_v4();
  if (!uuid) return ToolAnswer{"internal_error: no update id", true};
  const std::string update_id = "cfg_" + *uuid;
  // Null means that no model was asked for, either because the key is absent or because it was
  // sent as null. The branches below then leave `model_effective` untouched.
  const Json requested = patch.contains("model") ? patch["model"] : Json(nullptr);
  auto record = [&](std::string_view status, bool terminal) {
    Json last{{"update_id", update_id}, {"status", status}, {"terminal", terminal}};
    if (!requested.is_null()) last["requested_model"] = requested;
    return last;
  };
  if (behaviour == "never") {
    // The node never reports back.
  } else if (behaviour == "restart") {
    // The node restarts first: its config reads show the change only after
    // the number of reads the test chose.
    changed["last_update"] = record("applying", false);
    // The requested model is parked here and not yet written to `model_effective`, so reads go on
    // showing the old one until node_config_after_read finishes the countdown.
    changed["standin_config_pending"] =
        Json{{"update_id", update_id},
             {"reads_left", fields->value("standin_config_restart_reads", int64_t{2})},
             {"model_effective", requested}};
  } else if (behaviour == "reject") {
    Json last = record("rejected", true);
    last["error"] = "node_refused_config";
    changed["last_update"] = std::move(last);
  } else if (behaviour == "wrong_model") {
    // The node runs on another model than the one asked for.
    std::string other = fields->value("standin_wrong_model", "");
    // The model to report is the one the test named, else the one the node ran before. With "m1"
    // running and "m2" requested it stays "m1"; if "m1" itself was requested, "standin/fallback"
    // takes its place.
    auto previous = fields->find("model_effective");
    if (other.empty() && previous != fields->end() && previous->is_string()) {
      other = previous->get<std::string>();
    }
    if (other.empty() || (requested.is_string() && requested.get<std::string>() == other)) {
      other = "standin/fallback";
    }
    if (!requested.is_null()) changed["model_effective"] = other;
    changed["last_update"] = record("applied", true);
  } else if (behaviour == "same_revision") {
    // No `last_update` is written in this case, and since the revision stays put, the same
    // base_revision is accepted again next time.
    if (!requested.is_null()) changed["model_effective"] = requested;
  } else {
    // "hot" and no behaviour: the node takes the change at once.
    if (!requested.is_null()) changed["model_effective"] = requested;
    changed["last_update"] = record("applied", true);
  }
  auto saved = store.merge_node_fields(node_id, changed);
  if (!saved) return ToolAnswer{"internal_error: storage failure", true};
  auto audited =
      store.add_node_audit(**home, node_id, std::string(kUpdateNodeConfigTool), who.username);
  if (!audited) return ToolAnswer{"internal_error: storage failure", true};
  // Channels and flags are read when the node starts; a model switch is not,
  // unless the node is one that restarts for it.
  const bool restart = patch.contains("flags") || patch.contains("channels") ||
                       behaviour == "restart" || behaviour == "same_revision";
  return ToolAnswer{compact_json(Json{{"ok", true},
                                      {"update_id", update_id},
                                      {"apply_mode", restart ? "restart" : "hot"},
                                      {"config_revision", next}}),
                    false};
}

// Reading has a side effect: it moves a pending restart one step on. With reads_left 2 the first
// read stores 1 and still shows "applying"; the second reaches 0 and already shows "applied"
// itself.
ravo::Result<Json> node_config_after_read(HubStore& store, const std::string& node_id) {
  std::lock_guard lock(config_mutex);
  auto fields = store.node_fields(node_id);
  if (!fields) return ravo::Error(fields.error());
  auto pending = fields->find("standin_config_pending");
  if (pending == fields->end() || !pending->is_object()) return fields.release_value();
  // A missing counter gives -1, which ends the restart on this read.
  const int64_t left = pending->value("reads_left", int64_t{0}) - 1;
  Json changed = Json::object();
  if (left > 0) {
    Json still = *pending;
    still["reads_left"] = left;
    changed["standin_config_pending"] = std::move(still);
  } else {
    // Back from the restart, running what was asked.
    const Json model = pending->value("model_effective", Json(nullptr));
    if (!model.is_null()) changed["model_effective"] = model;
    Json last{
        {"update_id", pending->value("update_id", "")}, {"status", "applied"}, {"terminal", true}};
    if (!model.is_null()) last["requested_model"] = model;
    changed["last_update"] = std::move(last);
    // Null marks the restart as done: the is_object test above then treats the field as not
    // pending.
    changed["standin_config_pending"] = nullptr;
  }
  auto saved = store.merge_node_fields(node_id, changed);
  if (!saved) return ravo::Error(saved.error());
  // The fields were loaded before the change, so it is laid over them here; otherwise this read
  // would return the state before its own step.
  for (auto& [key, value] : changed.items()) (*fields)[key] = value;
  return fields.release_value();
}

}  // namespace tessiva
