/*
 * Keeps, in memory per HubContext, each network's provider catalogue, the provider snapshots of
 * its daemons and the bindings between them. Tool calls enter through hub_provider_call, which
 * checks the caller's token, membership and role before it branches on the action; the other
 * public functions look up or update the same state directly. Writes to a catalogue record or a
 * snapshot are guarded by revisions: the caller sends the revision it last saw and is refused when
 * that has moved on. Binding copies a catalogue record into a daemon's snapshot and remembers the
 * revision copied, which later lets a sync be recorded against it.
 */
#include "mcp_hub_providers.h"

#include "api_token.h"
#include "mcp_daemon_providers.h"
#include "route_helpers.h"

#include <algorithm>
#include <map>
#include <mutex>
#include <regex>
#include <variant>

namespace tessiva {

namespace {

// The key's hash, length and vault name sit beside the record and not in it, because hub_read and
// hub_provider_record hand the record out whole. Anything put into the record is therefore
// answered to callers.
struct ProviderRecord {
  Json record;  // as answered, without any key
  std::string key_hash;
  // Counted in bytes; 0 when the provider has a vault key instead of a key of its own.
  size_t key_length = 0;
  std::string vault_key;  // the vault key it reuses, when it reuses one
};

// A machine supervisor's own provider snapshot, as far as binding reaches it.
struct DaemonSnapshot {
  // Starts at 1, so the first put, apply or bind on a new snapshot must send 1. A Hub provider
  // differs: there 0 stands for not saved yet.
  int64_t revision = 1;
  std::map<std::string, Json> providers;  // by daemon provider id
  std::map<std::string, int64_t> bound;   // Hub provider id → bound revision
  DaemonOwnState own;                     // what the daemon's own writes keep
  int64_t rescanned_at_ms = 0;            // the last "refresh"; 0: never asked
};

// One mutex guards all three maps, and the functions that reach them hold it for as long as they
// use a reference or iterator into them.
struct ProviderState {
  std::mutex mutex;
  std::map<std::string, std::map<std::string, ProviderRecord>> by_network;
  // The newline keeps the two ids apart, so a search for the prefix "net1\n" does not also find
  // the keys of "net10".
  std::map<std::string, DaemonSnapshot> daemons;  // by network + "\n" + daemon id
  // OpenCode V2 nodes: network + "\n" + node id → Hub provider id → binding.
  std::map<std::string, std::map<std::string, HubProviderBinding>> v2_nodes;
};

// Finds or creates the state for this context by its address. The registry lock covers just the
// lookup; the reference stays valid afterwards because the state is held by pointer and entries
// are never erased. Callers must still lock the state's own mutex.
ProviderState& state_of(const HubContext& ctx) {
  static std::mutex registry_mutex;
  static std::map<const HubContext*, std::unique_ptr<ProviderState>> registry;
  std::lock_guard lock(registry_mutex);
  auto& slot = registry[&ctx];
  if (!slot) slot = std::make_unique<ProviderState>();
  return *slot;
}

// Refusals go out through here too, so they are ordinary answers with "ok" false in the body. The
// flag is set to true just for storage failures, which carry plain text instead of JSON.
ToolAnswer payload(const Json& body) { return ToolAnswer{compact_json(body), false}; }
ToolAnswer refusal(std::string_view code) { return payload(Json{{"ok", false}, {"error", code}}); }

// regex_match must consume the whole text, so a valid part inside a longer string does not pass.
bool matches(const std::string& text, const char* pattern) {
  return std::regex_match(text, std::regex(pattern));
}

bool is_protocol(const std::string& p) {
  return p == "openai-responses" || p == "openai-chat-completions" || p == "anthropic-messages";
}

// The saved record, or a refusal code.
std::variant<Json, std::string> checked_record(const Json& provider, int64_t revision) {
  // Has to come first, since value() throws on JSON that is not an object.
  if (!provider.is_object()) return std::string("invalid_hub_provider");
  const std::string id = provider.value("id", "");
  const std::string label = provider.value("label", "");
  const std::string protocol = provider.value("protocol", "");
  const std::string base = provider.value("baseUrl", "");
  if (!matches(id, "^[A-Za-z0-9][A-Za-z0-9_-]{0,63}$") || label.empty() ||
      utf8_length(label) > 100 || has_control_characters(label) || !is_protocol(protocol) ||
      !matches(base, R"(^https?://[^/@?#\s]+(/[^?#\s]*)?$)")) {
    return std::string("invalid_hub_provider");
  }
  if (!provider.contains("models") || !provider["models"].is_array() ||
      provider["models"].empty() || provider["models"].size() > 200) {
    return std::string("invalid_hub_provider");
  }
  // A model name is one or more segments joined by single slashes, each starting with a letter or
  // digit. "org/model:tag" passes; "org//model" and "org/" fail, and one bad name refuses the
  // whole provider.
  for (const auto& m : provider["models"]) {
    if (!m.is_string() ||
        !matches(m.get<std::string>(),
                 R"(^[A-Za-z0-9][A-Za-z0-9._:-]*(/[A-Za-z0-9][A-Za-z0-9._:-]*)*$)")) {
      return std::string("invalid_hub_provider");
    }
  }
  // The record is built from named fields instead of copying the input, so a "key" field sent with
  // the provider does not end up in it.
  Json record{{"id", id},
              {"label", label},
              {"enabled", provider.value("enabled", true)},
              {"protocol", protocol},
              {"baseUrl", base},
              {"models", provider["models"]}};
  if (provider.contains("endpoints")) {
    if (!provider["endpoints"].is_object()) return std::string("invalid_hub_provider");
    record["endpoints"] = provider["endpoints"];
  }
  record["revision"] = revision;
  record["source"] = "hub";
  record["credential_present"] = true;
  // A save builds a new record, so an earlier verification is dropped even if just the label
  // changed. record_hub_provider_verification fills these fields in again.
  record["verification"] = "not_checked";
  record["verified_at"] = nullptr;
  record["verification_message"] = nullptr;
  record["verification_latency_ms"] = nullptr;
  // Agrees with hub_bind, which takes no protocol other than "openai-responses" and writes a
  // "codex-tui" runtime. Change the two together.
  record["compatible_runtimes"] = protocol == "openai-responses" ? Json::array({"codex-tui"})
                                                                 : Json::array();
  if (provider.contains("secret_key_ref") && provider["secret_key_ref"].is_string()) {
    record["secret_key_ref"] = provider["secret_key_ref"];
  }
  return record;
}

}  // namespace

// Callers need this test before hub_provider_call, which has no branch for unknown names: whatever
// it does not recognise falls through to the hub_put code at its end.
bool is_hub_provider_action(const std::string& action) {
  return action == "hub_read" || action == "hub_put" || action == "hub_bind" || action == "read" ||
         action == "put" || action == "apply" || action == "login" || action == "refresh";
}

namespace {

// A storage error is kept apart from a plain false, so callers can answer an internal error for
// the one and "daemon_not_found" for the other.
ravo::Result<bool> daemon_in_network(HubContext& ctx, const std::string& network_id,
                                     const std::string& daemon_id) {
  auto daemons = ctx.store.load()->list_daemons({network_id});
  if (!daemons) return ravo::Error(daemons.error());
  for (const auto& d : *daemons) {
    if (d.value("daemon_node_id", "") == daemon_id) return true;
  }
  return false;
}

// Entries come out in order of their id, the order of the map, and not in the order they were
// added.
Json snapshot_json(const DaemonSnapshot& snapshot) {
  Json providers = Json::array();
  for (const auto& [id, entry] : snapshot.providers) providers.push_back(entry);
  return Json{
      {"status", "ready"}, {"revision", snapshot.revision}, {"providers", std::move(providers)}};
}

// Steps over whole UTF-8 sequences, taking each one's width from its lead byte, so the cut never
// splits a valid character. With "Hub · x" and a count of 5 it moves 1, 1, 1, 1 and 2 bytes and
// returns the 6 bytes of "Hub ·". The min covers text that ends in the middle of a sequence.
std::string cut_code_points(const std::string& text, size_t count) {
  size_t at = 0;
  for (size_t seen = 0; at < text.size() && seen < count; ++seen) {
    const unsigned char lead = static_cast<unsigned char>(text[at]);
    at += lead < 0x80 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
  }
  return text.substr(0, std::min(at, text.size()));
}

}  // namespace

// Uses find at both levels so that asking for an unknown network or provider adds nothing, and
// returns a copy that stays usable once the lock is gone.
std::optional<Json> hub_provider_record(const HubContext& ctx, const std::string& network_id,
                                        const std::string& provider_id) {
  ProviderState& state = state_of(ctx);
  std::lock_guard lock(state.mutex);
  auto network = state.by_network.find(network_id);
  if (network == state.by_network.end()) return std::nullopt;
  auto it = network->second.find(provider_id);
  if (it == network->second.end()) return std::nullopt;
  return it->second.record;
}

std::vector<std::string> hub_providers_using_vault_key(const HubContext& ctx,
                                                       const std::string& network_id,
                                                       const std::string& vault_key) {
  ProviderState& state = state_of(ctx);
  std::lock_guard lock(state.mutex);
  std::vector<std::string> out;
  auto network = state.by_network.find(network_id);
  if (network == state.by_network.end()) return out;
  for (const auto& [id, p] : network->second) {
    // A provider saved again with a key of its own gets an empty vault_key, and so leaves the list
    // of the vault key it used before.
    if (p.vault_key != vault_key) continue;
    const std::string label = p.record.value("label", "");
    out.push_back(label.empty() ? id : label);
  }
  return out;
}

std::vector<HubProviderBinding> hub_provider_bindings(const HubContext& ctx,
                                                      const std::string& network_id,
                                                      const std::string& provider_id) {
  ProviderState& state = state_of(ctx);
  std::lock_guard lock(state.mutex);
  std::vector<HubProviderBinding> out;
  // Bindings are stored under their target, so finding one provider's targets means going through
  // the keys of both maps. rfind with position 0 is a starts-with test, and what follows the
  // prefix is the daemon id.
  const std::string prefix = network_id + "\n";
  for (const auto& [key, snapshot] : state.daemons) {
    if (key.rfind(prefix, 0) != 0) continue;
    auto bound = snapshot.bound.find(provider_id);
    if (bound != snapshot.bound.end())
      out.push_back({key.substr(prefix.size()), bound->second, "daemon", ""});
  }
  for (const auto& [key, bindings] : state.v2_nodes) {
    if (key.rfind(prefix, 0) != 0) continue;
    auto bound = bindings.find(provider_id);
    if (bound != bindings.end()) out.push_back(bound->second);
  }
  return out;
}

void record_hub_provider_verification(const HubContext& ctx, const std::string& network_id,
                                      const std::string& provider_id, int64_t revision,
                                      const Json& verification) {
  ProviderState& state = state_of(ctx);
  std::lock_guard lock(state.mutex);
  auto network = state.by_network.find(network_id);
  if (network == state.by_network.end()) return;
  auto found = network->second.find(provider_id);
  if (found == network->second.end()) return;
  Json& record = found->second.record;
  // A test may finish after the provider was saved again. If revision 3 was tested and the record
  // is now at 4, the result is dropped, as it says nothing about the new settings. Storing a
  // result leaves the revision alone, so a client about to save is not refused because of it.
  if (record.value("revision", int64_t{0}) != revision) return;
  for (const char* field :
       {"verification", "verified_at", "verification_message", "verification_latency_ms"})
    if (verification.contains(field)) record[field] = verification[field];
}

void record_opencode_v2_binding(const HubContext& ctx, const std::string& network_id,
                                const std::string& provider_id, const std::string& node_id,
                                const std::string& alias, int64_t revision) {
  ProviderState& state = state_of(ctx);
  std::lock_guard lock(state.mutex);
  // Binding the same provider to the same node again replaces the earlier entry, so a node has at
  // most one binding per provider. An empty alias falls back to the node id.
  state.v2_nodes[network_id + "\n" + node_id][provider_id] =
      HubProviderBinding{node_id, revision, "opencode-v2", alias.empty() ? node_id : alias};
}

// Looks for the entry, then its "codex-tui" runtime, then the credential named by auth_id, and
// last the model. For an entry written by hub_bind the auth_id that matches is "hub_key".
bool daemon_provider_usable(const HubContext& ctx, const std::string& network_id,
                            const std::string& daemon_node_id, const Json& reference) {
  if (!reference.is_object()) return false;
  const std::string provider_id = reference.value("provider_id", "");
  const std::string auth_id = reference.value("auth_id", "");
  const std::string model = reference.value("model", "");
  if (provider_id.empty() || auth_id.empty() || model.empty()) return false;
  ProviderState& state = state_of(ctx);
  std::lock_guard lock(state.mutex);
  auto snapshot = state.daemons.find(network_id + "\n" + daemon_node_id);
  if (snapshot == state.daemons.end()) return false;
  auto entry = snapshot->second.providers.find(provider_id);
  if (entry == snapshot->second.providers.end()) return false;
  const Json& e = entry->second;
  // An entry without an "enabled" field counts as enabled, but one without a runtimes array cannot
  // be used.
  if (e.value("enabled", true) != true || !e.contains("runtimes") || !e["runtimes"].is_array()) {
    return false;
  }
  const auto offers = [&model](const Json& list) {
    return list.is_array() && std::find(list.begin(), list.end(), Json(model)) != list.end();
  };
  for (const auto& runtime : e["runtimes"]) {
    if (!runtime.is_object() || runtime.value("runtime", "") != "codex-tui") continue;
    // One credential (bound from the Hub) or a list of them (the daemon's own).
    Json credentials = runtime.value("credentials", Json::array());
    // Joins both shapes into one list, so the loop below need not know whether the entry came from
    // hub_bind or from the daemon.
    if (runtime.contains("credential")) credentials.push_back(runtime["credential"]);
    for (const auto& c : credentials) {
      if (!c.is_object() || c.value("id", "") != auth_id || c.value("kind", "") != "api_key" ||
          c.value("present", false) != true) {
        continue;
      }
      // A key configuration's own models, else the entry's.
      const bool own = c.contains("models") && c["models"].is_array() && !c["models"].empty();
      // The first credential that matches decides, even when the answer is no; later runtimes are
      // not tried. Entries from hub_bind give their credential no models, so the entry's own list
      // applies to them.
      return offers(own ? c["models"] : e.value("models", Json::array()));
    }
  }
  return false;
}

// The id may name an OpenCode V2 node or a daemon, so both maps are tried. A binding that does not
// exist is not created, and the daemon snapshot's own revision stays as it was.
void mark_hub_provider_synced(const HubContext& ctx, const std::string& network_id,
                              const std::string& provider_id, const std::string& daemon_node_id,
                              int64_t revision) {
  ProviderState& state = state_of(ctx);
  std::lock_guard lock(state.mutex);
  auto node = state.v2_nodes.find(network_id + "\n" + daemon_node_id);
  if (node != state.v2_nodes.end()) {
    auto bound = node->second.find(provider_id);
    if (bound != node->second.end()) bound->second.provider_revision = revision;
  }
  auto it = state.daemons.find(network_id + "\n" + daemon_node_id);
  if (it == state.daemons.end()) return;
  auto bound = it->second.bound.find(provider_id);
  if (bound != it->second.bound.end()) bound->second = revision;
}

// The state's mutex is held from the first touch of the catalogue until the answer is built, so a
// revision check and the write after it cannot be split by another call. The mutex is not
// recursive: calling one of the public functions above that lock it from in here would deadlock.
ToolAnswer hub_provider_call(HubContext& ctx, const Principal& who, const std::string& action,
                             const Json& args) {
  if (who.kind != TokenKind::user) return refusal("user_token_required");
  auto network = args.find("network_id");
  if (network == args.end() || !network->is_string()) return refusal("network_id_required");
  const std::string network_id = network->get<std::string>();
  auto role = ctx.store.load()->member_role(network_id, who.user_id);
  // The result has two layers: the outer one fails when storage fails, and the inner one is empty
  // when the user is not a member.
  if (!role) return ToolAnswer{"internal_error: storage failure", true};
  if (!*role) return refusal("access_denied");
  ProviderState& state = state_of(ctx);
  std::lock_guard lock(state.mutex);
  auto& providers = state.by_network[network_id];

  // Answered ahead of the role check below, so any member of the network may list the catalogue.
  if (action == "hub_read") {
    Json list = Json::array();
    // The providers guided set-up may use: enabled, with models and a stored key.
    Json guided = Json::array();
    for (const auto& [id, p] : providers) {
      list.push_back(p.record);
      if (p.record.value("enabled", false) && p.record.value("credential_present", false) &&
          p.record.contains("models") && !p.record["models"].empty()) {
        guided.push_back(id);
      }
    }
    Json out{{"ok", true},
             {"network_id", network_id},
             {"source", "hub"},
             {"providers", std::move(list)},
             {"secret_reference_supported", true}};
    const Json wanted = args.contains("provider") && args["provider"].is_object() ? args["provider"]
                                                                                  : Json::object();
    if (wanted.value("include_guided_setup", false)) out["guided_setup_provider_ids"] = guided;
    return payload(out);
  }

  // A daemon's own entries are managed by the network's owner or admins;
  // the Hub's catalogue and binding by its owner.
  const bool daemon_action = action == "read" || action == "put" || action == "apply" ||
                             action == "login" || action == "refresh";
  if (**role != "owner" && !(daemon_action && **role == "admin")) {
    return refusal("provider_admin_required");
  }
  if (daemon_action) {
    // For the daemon actions the top-level "id" is the daemon. For hub_bind it is the Hub
    // provider, and the daemon is named inside "provider".
    const std::string daemon_id = args.value("id", "");
    auto known = daemon_in_network(ctx, network_id, daemon_id);
    if (!known) return ToolAnswer{"internal_error: storage failure", true};
    if (!*known) return refusal("daemon_not_found");
    auto fields = ctx.store.load()->node_fields(daemon_id);
    if (!fields) return ToolAnswer{"internal_error: storage failure", true};
    // Created on first use, which is why the daemon is checked first: an unknown id leaves no
    // snapshot behind.
    DaemonSnapshot& snapshot = state.daemons[network_id + "\n" + daemon_id];
    const Json provider = args.contains("provider") ? args["provider"] : Json();
    if (action == "read") {
      if (daemon_reads_pending(*fields)) {
        return payload(Json{{"ok", true}, {"snapshot", Json{{"status", "pending"}}}});
      }
      Json out = snapshot_json(snapshot);
      add_daemon_scan(out, *fields, snapshot.rescanned_at_ms);
      return payload(Json{{"ok", true}, {"snapshot", std::move(out)}});
    }
    // A rescan leaves the entries and their revision alone; the next read
    // carries the new scan time.
    if (action == "refresh") {
      snapshot.rescanned_at_ms = now_ms();
      return payload(Json{{"ok", true}, {"revision", snapshot.revision}});
    }
    // Handled before the revision check, so a login needs no revision, and it does not raise the
    // snapshot's.
    if (action == "login") {
      std::string error;
      Json answer = daemon_login(snapshot.own, provider, error);
      return error.empty() ? payload(answer) : refusal(error);
    }
    // Holds for apply and put. If two clients both read revision 4 and the first one's put stores
    // something, the snapshot moves to 5 and the second is refused until it reads again.
    if (!args.contains("revision") || args["revision"] != snapshot.revision) {
      return refusal("revision_conflict");
    }
    if (action == "apply") {
      std::string error;
      Json inventory =
          apply_daemon_selection(snapshot.providers, snapshot.own, provider, *fields, error);
      // Must precede the merge, so that a refused selection does not overwrite the inventory on
      // the node. A successful apply leaves the snapshot's revision unchanged.
      if (!error.empty()) return refusal(error);
      auto merged =
          ctx.store.load()->merge_node_fields(daemon_id, Json{{"codex_inventory", inventory}});
      if (!merged) return ToolAnswer{"internal_error: storage failure", true};
      return payload(Json{{"ok", true}, {"revision", snapshot.revision}});
    }
    bool stored = false;
    const std::string refused =
        apply_daemon_put(snapshot.providers, snapshot.own, provider, *fields, stored);
    if (!refused.empty()) return refusal(refused);
    // A put that was accepted but stored nothing still answers ok, with the old revision, so other
    // clients' copies stay current.
    if (stored) ++snapshot.revision;
    return payload(Json{{"ok", true}, {"revision", snapshot.revision}});
  }
  if (action == "hub_bind") {
    const Json provider = args.contains("provider") && args["provider"].is_object()
                              ? args["provider"]
                              : Json::object();
    const std::string daemon_id = provider.value("daemon_node_id", "");
    auto known = daemon_in_network(ctx, network_id, daemon_id);
    if (!known) return ToolAnswer{"internal_error: storage failure", true};
    if (!*known) return refusal("daemon_not_found");
    DaemonSnapshot& snapshot = state.daemons[network_id + "\n" + daemon_id];
    auto found = providers.find(args.value("id", ""));
    if (found == providers.end()) return refusal("hub_provider_not_found");
    const Json& record = found->second.record;
    // Binding checks two revisions: this one is the catalogue record's, and "daemon_revision"
    // below is the snapshot's. Both must match, since the bind reads one and changes the other.
    if (!args.contains("revision") || args["revision"] != record["revision"]) {
      return refusal("revision_conflict");
    }
    if (provider.value("confirm", false) != true) return refusal("confirm_required");
    if (!provider.contains("daemon_revision") || provider["daemon_revision"] != snapshot.revision) {
      return refusal("daemon_revision_conflict");
    }
    if (record["protocol"] != "openai-responses" || record["enabled"] != true) {
      return refusal("hub_provider_not_bindable");
    }
    // Derived from the network and provider ids alone, so binding again overwrites the same entry
    // instead of adding a second, and one provider id used in two networks gives two different
    // entries.
    const std::string entry_id = "hub_" +
                                 token_hash(network_id + "\n" + found->first).substr(0, 24);
    // The prefix "Hub · " takes 6 of the 100 code points, so a label of up to 94 is kept whole,
    // and one of 100 loses its last 6.
    snapshot.providers[entry_id] = Json{
        {"id", entry_id},
        {"enabled", true},
        {"label", cut_code_points("Hub · " + record["label"].get<std::string>(), 100)},
        {"baseUrl", record["baseUrl"]},
        {"models", record["models"]},
        {"runtimes",
         Json::array({Json{
             {"runtime", "codex-tui"},
             {"credential", Json{{"id", "hub_key"}, {"kind", "api_key"}, {"present", true}}}}})}};
    // Remembers which revision was copied. Later saves of the provider do not touch the snapshot,
    // so this number can fall behind the catalogue's.
    snapshot.bound[found->first] = record["revision"].get<int64_t>();
    ++snapshot.revision;
    return payload(Json{{"ok", true},
                        {"provider_reference", Json{{"daemon_node_id", daemon_id},
                                                    {"network_id", network_id},
                                                    {"provider_id", found->first},
                                                    {"provider_revision", record["revision"]},
                                                    {"daemon_provider_id", entry_id}}}});
  }
  const Json provider = args.contains("provider") ? args["provider"] : Json();
  if (!args.contains("revision") || !args["revision"].is_number_integer()) {
    return refusal("invalid_hub_provider");
  }
  const int64_t revision = args["revision"].get<int64_t>();
  const std::string id = provider.is_object() ? provider.value("id", "") : "";
  auto current = providers.find(id);
  // A provider not saved yet counts as revision 0. Creating therefore sends 0 and stores 1, and
  // updating one at 3 sends 3 and stores 4. Sending 0 for an id that exists is a conflict, so a
  // create cannot overwrite it.
  const int64_t at = current == providers.end() ? 0
                                                : current->second.record["revision"].get<int64_t>();
  if (revision != at) return refusal("revision_conflict");
  // An empty key string counts as no key, so an update that sends one keeps the stored credential.
  const bool has_key = provider.is_object() && provider.contains("key") &&
                       provider["key"].is_string() && !provider["key"].get<std::string>().empty();
  const bool has_ref = provider.is_object() && provider.contains("secret_key_ref");
  if (at == 0 && !has_key && !has_ref) return refusal("credential_required");
  auto checked = checked_record(provider, revision + 1);
  if (auto* code = std::get_if<std::string>(&checked)) return refusal(*code);
  // Filled by position, so the order of the fields in ProviderRecord matters here.
  ProviderRecord next{std::get<Json>(checked), "", 0, ""};
  // A new key wins over a reference, and either one replaces the old credential entirely because
  // next starts out empty. With neither, the hash, length and vault key are carried over, so a
  // label can be edited without sending the key again.
  if (has_key) {
    const std::string key = provider["key"].get<std::string>();
    next.key_hash = token_hash(key);
    next.key_length = key.size();
  } else if (has_ref && provider["secret_key_ref"].is_string()) {
    next.vault_key = provider["secret_key_ref"].get<std::string>();
  } else if (current != providers.end()) {
    next.key_hash = current->second.key_hash;
    next.key_length = current->second.key_length;
    next.vault_key = current->second.vault_key;
  }
  next.record["updated_at"] = iso_time(now_ms());
  providers[id] = next;
  return payload(Json{{"ok", true}, {"network_id", network_id}, {"provider", next.record}});
}

}  // namespace tessiva
