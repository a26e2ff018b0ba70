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

constexpr std::array<std::string_view, 5> kLockedFlags{
    "dangerouslySkipPermissions", "copresenceFullAccess", "codexCopresenceFullAccess",
    "approvalPolicy", "sandboxMode"};
constexpr std::array<std::string_view, 9> kCredentialWords{"token",  "secret",     "password",
                                                           "passwd", "apikey",     "auth",
                                                           "cookie", "credential", "privatekey"};
constexpr std::array<std::string_view, 4> kUploadKeys{"uploadAllowlist", "upload_allowlist",
                                                      "uploadRoots", "upload_roots"};
constexpr std::array<std::string_view, 6> kPatchKeys{"agent",    "model", "runtime",
                                                     "channels", "flags", "modelVariant"};

ToolAnswer refusal(std::string_view code) {
  return ToolAnswer{compact_json(Json{{"ok", false}, {"error", code}}), false};
}

template <size_t N>
bool listed(const std::array<std::string_view, N>& list, std::string_view key) {
  return std::find(list.begin(), list.end(), key) != list.end();
}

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
  auto home = store.node_network(node_id);
  if (!home) return ToolAnswer{"internal_error: storage failure", true};
  if (!*home) return refusal("node_not_found");
  const std::string network_id = text_arg(args, "network_id");
  if (!network_id.empty() && network_id != **home) return refusal("cross_network_node");
  auto role = store.member_role(**home, who.user_id);
  if (!role) return ToolAnswer{"internal_error: storage failure", true};
  if (!*role) return refusal("permission_denied");
  const bool admin = **role == "owner" || **role == "admin";

  Json flags_patch = Json::object();
  if (patch.contains("flags")) {
    if (!patch["flags"].is_object()) return refusal("invalid_flags");
    for (auto& [key, value] : patch["flags"].items()) {
      if (listed(kLockedFlags, key) || credential_like(key)) return refusal("locked_flag");
      if (listed(kUploadKeys, key)) {
        if (!admin) return refusal("insufficient_role_for_security_flag");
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

  std::lock_guard lock(config_mutex);
  auto fields = store.node_fields(node_id);
  if (!fields) return ToolAnswer{"internal_error: storage failure", true};
  const int64_t revision = fields->value("config_revision", int64_t{1});
  if (base->get<int64_t>() != revision) {
    return ToolAnswer{
        compact_json(
            Json{{"ok", false}, {"error", "revision_conflict"}, {"config_revision", revision}}),
        false};
  }
  Json changed{{"config_revision", revision + 1}};
  Json flags = fields->value("flags", Json::object());
  for (auto& [key, value] : flags_patch.items()) {
    if (value.is_null()) {
      flags.erase(key);
    } else {
      flags[key] = value;
    }
  }
  if (patch.contains("flags")) changed["flags"] = flags;
  if (patch.contains("channels")) changed["channels"] = patch["channels"];
  for (const char* key : {"agent", "model", "runtime", "modelVariant"}) {
    if (patch.contains(key)) changed[key] = patch[key];
  }
  auto update_id = ravo::random_uuid_v4();
  if (!update_id) return ToolAnswer{"internal_error: no update id", true};
  // The simulated node takes the change at once and reports it back, unless
  // a test made it one that never comes back with it.
  if (fields->value("standin_config_behaviour", "") != "never") {
    if (patch.contains("model")) changed["model_effective"] = patch["model"];
    Json last{{"update_id", "cfg_" + *update_id}, {"status", "applied"}, {"terminal", true}};
    if (patch.contains("model")) last["requested_model"] = patch["model"];
    changed["last_update"] = std::move(last);
  }
  auto saved = store.merge_node_fields(node_id, changed);
  if (!saved) return ToolAnswer{"internal_error: storage failure", true};
  auto audited =
      store.add_node_audit(**home, node_id, std::string(kUpdateNodeConfigTool), who.username);
  if (!audited) return ToolAnswer{"internal_error: storage failure", true};
  // Channels and flags are read when the node starts; a model switch is not.
  const bool restart = patch.contains("flags") || patch.contains("channels");
  return ToolAnswer{compact_json(Json{{"ok", true},
                                      {"update_id", "cfg_" + *update_id},
                                      {"apply_mode", restart ? "restart" : "hot"},
                                      {"config_revision", revision + 1}}),
                    false};
}

}  // namespace tessiva
