/*
 * Applies reads, writes, selections and logins to a simulated daemon's provider entries. State
 * stays with the caller: a map of entries, which read-backs show, and a DaemonOwnState with key
 * digests and login progress, which the entries only hint at through "present". apply_daemon_put
 * picks one kind of write, and each kind validates its input before it stores a credential. Logins
 * feed the writes: a chatgpt credential is accepted only after daemon_login has marked the same id
 * completed. Refusals come back as short codes, and an empty string means accepted.
 */
#include "mcp_daemon_providers.h"

#include "api_token.h"
#include "hub_store.h"
#include "route_helpers.h"

#include <algorithm>
#include <regex>

namespace tessiva {

namespace {

// Ids have 1 to 64 characters and no line break. store_key relies on this when it joins two ids
// with "\n", as the joined text then splits in only one way.
const std::regex& entry_id() {
  static const std::regex id("^[A-Za-z0-9][A-Za-z0-9_-]{0,63}$");
  return id;
}

bool valid_id(const Json& v) {
  return v.is_string() && std::regex_match(v.get<std::string>(), entry_id());
}

// Names are segments joined by single slashes: "openai/gpt-5" passes, "a//b" and "/a" do not. The
// size test stands before the regex so that matching runs only on strings of at most 200 bytes.
bool valid_models(const Json& v) {
  static const std::regex model(R"(^[A-Za-z0-9][A-Za-z0-9._:-]*(/[A-Za-z0-9][A-Za-z0-9._:-]*)*$)");
  if (!v.is_array() || v.empty() || v.size() > 200) return false;
  for (const auto& m : v) {
    if (!m.is_string() || m.get<std::string>().size() > 200 ||
        !std::regex_match(m.get<std::string>(), model)) {
      return false;
    }
  }
  return true;
}

bool valid_base_url(const Json& v) {
  static const std::regex url(R"(^https?://[^/@?#\s]+(/[^?#\s]*)?$)");
  return v.is_string() && v.get<std::string>().size() <= 2048 &&
         std::regex_match(v.get<std::string>(), url);
}

// The limit of 100 is measured by utf8_length and not by the byte size, so a label outside ASCII
// may take more than 100 bytes.
bool valid_label(const Json& v) {
  if (!v.is_string()) return false;
  const std::string label = v.get<std::string>();
  return !label.empty() && utf8_length(label) <= 100 && !has_control_characters(label);
}

const std::string kRuntime = "codex-tui";

// The runtime part of an entry, made when missing.
Json& runtime_of(Json& entry) {
  if (!entry.contains("runtimes") || !entry["runtimes"].is_array())
    entry["runtimes"] = Json::array();
  for (auto& r : entry["runtimes"]) {
    if (r.value("runtime", "") == kRuntime) {
      // An entry that holds a single "credential" is brought to list form here, so callers deal
      // only with "credentials".
      if (!r.contains("credentials") || !r["credentials"].is_array()) {
        r["credentials"] = Json::array();
        if (r.contains("credential")) r["credentials"].push_back(r["credential"]);
      }
      return r;
    }
  }
  // The returned reference points into the runtimes array, so it must not be kept across another
  // insertion there.
  entry["runtimes"].push_back(Json{{"runtime", kRuntime}, {"credentials", Json::array()}});
  return entry["runtimes"].back();
}

// The pointer refers into the entry's own array and is good only until that array grows or is
// replaced. The lookup goes through runtime_of, which may add the runtime part, so the entry
// cannot be const.
Json* credential_in(Json& entry, const std::string& auth_id) {
  for (auto& c : runtime_of(entry)["credentials"]) {
    if (c.value("id", "") == auth_id) return &c;
  }
  return nullptr;
}

// try_emplace leaves an existing entry as it is, so its enabled flag and runtimes survive and only
// the label is renewed. A new entry starts enabled.
Json& entry_for(std::map<std::string, Json>& providers, const std::string& id, const Json& label) {
  auto [it, made] =
      providers.try_emplace(id, Json{{"id", id}, {"label", label}, {"enabled", true}});
  if (!made && label.is_string()) it->second["label"] = label;
  return it->second;
}

void store_key(DaemonOwnState& own, const std::string& provider, const std::string& auth,
               const std::string& key) {
  // The map key for provider "acme" and credential "main" is "acme\nmain". Storing again under the
  // same pair replaces the earlier digest.
  own.keys[provider + "\n" + auth] = DaemonKeyDigest{token_hash(key), key.size()};
}

bool has_key(const DaemonOwnState& own, const std::string& provider, const std::string& auth) {
  return own.keys.count(provider + "\n" + auth) != 0;
}

std::string put_api_key(std::map<std::string, Json>& providers, DaemonOwnState& own,
                        const std::string& id, const Json& provider) {
  const Json& cred = provider["credential"];
  if (!cred.is_object() || !valid_id(cred.value("id", Json())) ||
      cred.value("kind", "") != "api_key" || !valid_base_url(cred.value("baseUrl", Json())) ||
      !valid_models(cred.value("models", Json())) ||
      !valid_label(provider.value("label", Json()))) {
    return "invalid_daemon_provider";
  }
  const std::string auth = cred["id"];
  const std::string base = cred["baseUrl"];
  // A key that is missing, not a string or empty counts as not typed, which means "keep the stored
  // one" and is not an error in itself.
  const bool typed = cred.contains("key") && cred["key"].is_string() &&
                     !cred["key"].get<std::string>().empty();
  if (typed && cred["key"].get<std::string>().size() > 8192) return "invalid_daemon_provider";
  auto found = providers.find(id);
  Json* existing = found == providers.end() ? nullptr : credential_in(found->second, auth);
  // A stored key stays only at the address it was typed for.
  if (!typed && (!existing || !has_key(own, id, auth) || existing->value("baseUrl", "") != base)) {
    return "key_required";
  }
  // No refusal follows this point, so the digest, the enabled flag and the credential are updated
  // together.
  Json& entry = entry_for(providers, id, provider["label"]);
  if (provider.contains("enabled") && provider["enabled"].is_boolean())
    entry["enabled"] = provider["enabled"];
  if (typed) store_key(own, id, auth, cred["key"].get<std::string>());
  // The visible credential says only that a key is present; neither the key nor its digest goes
  // into the entry.
  Json stored{{"id", auth},
              {"kind", "api_key"},
              {"present", true},
              {"baseUrl", base},
              {"models", cred["models"]}};
  // A known id is overwritten in place and keeps its position in the list; a new one goes to the
  // end.
  if (Json* slot = credential_in(entry, auth)) {
    *slot = stored;
  } else {
    runtime_of(entry)["credentials"].push_back(stored);
  }
  return "";
}

std::string put_list(std::map<std::string, Json>& providers, DaemonOwnState& own,
                     const std::string& id, const Json& provider) {
  const Json& list = provider["credentials"];
  if (!list.is_array() || list.size() > 32 || !valid_label(provider.value("label", Json()))) {
    return "invalid_daemon_provider";
  }
  // The new list is built aside, so a refusal at any element leaves the entry with its old
  // credentials.
  Json next = Json::array();
  for (const auto& c : list) {
    if (!c.is_object() || !valid_id(c.value("id", Json())) ||
        !valid_models(c.value("models", Json()))) {
      return "invalid_daemon_provider";
    }
    const std::string kind = c.value("kind", "");
    const std::string auth = c["id"];
    if (kind == "chatgpt") {
      // Bound to a login this daemon completed, under the same id.
      auto login = own.logins.find(auth);
      // The login must exist and be completed. One that was started but not yet checked is stored
      // as false and is refused here.
      if (c.value("account_id", "") != auth || login == own.logins.end() || !login->second) {
        return "login_not_completed";
      }
      next.push_back(Json{{"id", auth},
                          {"kind", kind},
                          {"present", true},
                          {"account_id", auth},
                          {"models", c["models"]}});
    } else if (kind == "api_key") {
      // Only credentials it already holds; a list never carries keys.
      if (!has_key(own, id, auth)) return "key_required";
      Json kept{{"id", auth}, {"kind", kind}, {"present", true}, {"models", c["models"]}};
      if (c.contains("baseUrl")) kept["baseUrl"] = c["baseUrl"];
      next.push_back(kept);
    } else {
      return "invalid_daemon_provider";
    }
  }
  Json& entry = entry_for(providers, id, provider["label"]);
  if (provider.contains("enabled") && provider["enabled"].is_boolean())
    entry["enabled"] = provider["enabled"];
  if (provider.contains("catalog_revision"))
    entry["catalog_revision"] = provider["catalog_revision"];
  // The whole list is replaced: a credential not named in the request disappears from the entry,
  // and an empty list clears it.
  runtime_of(entry)["credentials"] = next;
  return "";
}

std::string put_collection(std::map<std::string, Json>& providers, DaemonOwnState& own,
                           const std::string& id, const Json& provider, const Json& fields,
                           bool& stored) {
  const Json& collect = provider["collect"];
  if (!collect.is_object() || !valid_id(collect.value("auth_id", Json())) ||
      !collect.contains("source_node_id") || !collect["source_node_id"].is_string()) {
    return "invalid_daemon_provider";
  }
  const Json inventory = fields.value("codex_inventory", Json());
  // Points into the local inventory copy, which therefore has to live until the last use of source
  // below.
  const Json* source = nullptr;
  if (inventory.is_object() && inventory.contains("nodes") && inventory["nodes"].is_array()) {
    for (const auto& n : inventory["nodes"]) {
      // Only a node that runs on an API key can be a source. The loop goes on after a match, so
      // with duplicate ids the last one counts.
      if (n.value("node_id", "") == collect["source_node_id"] &&
          n.value("auth_kind", "") == "api_key") {
        source = &n;
      }
    }
  }
  if (!source) return "collect_source_not_found";
  const std::string auth = collect["auth_id"];
  auto found = providers.find(id);
  if (found != providers.end() && credential_in(found->second, auth)) return "auth_exists";
  // The id can stand in as label because its 1 to 64 plain characters also satisfy valid_label.
  const Json label = provider.contains("label") ? provider["label"] : Json(id);
  if (!valid_label(label)) return "invalid_daemon_provider";
  // The daemon answered, but what it stored never shows in a read-back.
  if (fields.value("provider_snapshot_mode", "") == "drop") return "";
  Json& entry = entry_for(providers, id, label);
  // The key is read on the daemon's machine; here it stands as a digest of the source.
  store_key(own, id, auth, "collected:" + source->value("node_id", ""));
  Json models = Json::array({source->value("model", "")});
  runtime_of(entry)["credentials"].push_back(Json{{"id", auth},
                                                  {"kind", "api_key"},
                                                  {"present", true},
                                                  {"baseUrl", source->value("base_url", "")},
                                                  {"models", models}});
  stored = true;
  return "";
}

}  // namespace

bool daemon_reads_pending(const Json& fields) {
  return fields.value("provider_snapshot_mode", "") == "stay_pending";
}

void add_daemon_scan(Json& snapshot, const Json& fields, int64_t rescanned_at_ms) {
  snapshot["received_at"] = iso_time(now_ms());
  const std::string rescanned = rescanned_at_ms > 0 ? iso_time(rescanned_at_ms) : "";
  // Three cases: a missing field gives an empty scan, null leaves codex_inventory out of the
  // snapshot, and a given value is copied.
  if (!fields.contains("codex_inventory")) {
    snapshot["codex_inventory"] =
        Json{{"scanned_at", rescanned.empty() ? iso_time(now_ms()) : rescanned},
             {"nodes", Json::array()}};
  } else if (!fields["codex_inventory"].is_null()) {
    Json inventory = fields["codex_inventory"];
    // A rescan time wins over the given scanned_at, and the current time is used only when neither
    // exists.
    if (!rescanned.empty()) {
      inventory["scanned_at"] = rescanned;
    } else if (!inventory.contains("scanned_at")) {
      inventory["scanned_at"] = iso_time(now_ms());
    }
    snapshot["codex_inventory"] = inventory;
  }
  snapshot["discovery"] = fields.contains("codex_discovery")
                              ? fields["codex_discovery"]
                              : Json{{"state", "observed"}, {"nodes", Json::array()}};
}

std::string apply_daemon_put(std::map<std::string, Json>& providers, DaemonOwnState& own,
                             const Json& provider, const Json& fields, bool& stored) {
  // Cleared first so that every refusal, and a collection the daemon drops, reports no change.
  stored = false;
  if (!provider.is_object() || !valid_id(provider.value("id", Json())))
    return "invalid_daemon_provider";
  const std::string id = provider["id"];
  // Returned directly because put_collection sets stored itself: an empty result there does not
  // prove a change. The tests run in order, so "collect" takes precedence over "credential", and
  // that over "credentials".
  if (provider.contains("collect"))
    return put_collection(providers, own, id, provider, fields, stored);
  std::string refused;
  if (provider.contains("credential")) {
    refused = put_api_key(providers, own, id, provider);
  } else if (provider.contains("credentials")) {
    refused = put_list(providers, own, id, provider);
  } else if (provider.contains("enabled") && provider["enabled"].is_boolean() &&
             provider.size() == 2) {
    // Two members mean exactly id and enabled. This form flips the flag of an existing entry and
    // never creates one.
    auto found = providers.find(id);
    if (found == providers.end()) return "provider_not_found";
    found->second["enabled"] = provider["enabled"];
  } else {
    return "invalid_daemon_provider";
  }
  stored = refused.empty();
  return refused;
}

// Works on copies and leaves the stored entries alone; the caller gets the changed inventory back
// and has to keep it for the selection to last.
Json apply_daemon_selection(const std::map<std::string, Json>& providers, const DaemonOwnState& own,
                            const Json& provider, const Json& fields, std::string& error) {
  Json inventory = fields.value("codex_inventory", Json());
  const std::string node_id = provider.is_object() ? provider.value("node_id", "") : "";
  Json* node = nullptr;
  if (inventory.is_object() && inventory.contains("nodes") && inventory["nodes"].is_array()) {
    for (auto& n : inventory["nodes"]) {
      if (n.is_object() && !node_id.empty() && n.value("node_id", "") == node_id) node = &n;
    }
  }
  if (!node) {
    error = "node_not_found";
    return Json();
  }
  const std::string provider_id = provider.value("provider_id", "");
  const std::string auth_id = provider.value("auth_id", "");
  const std::string model = provider.value("model", "");
  auto found = providers.find(provider_id);
  // A disabled provider is answered like an unknown one, while an entry without the flag counts as
  // enabled.
  if (found == providers.end() || found->second.value("enabled", true) != true) {
    error = "provider_not_found";
    return Json();
  }
  // Copied because credential_in needs an entry it may complete; cred points into this copy.
  Json entry = found->second;
  const Json* cred = credential_in(entry, auth_id);
  // An API key also needs its digest in the daemon's state. For other kinds "present" is enough.
  const bool usable = cred && cred->value("present", false) &&
                      (cred->value("kind", "") != "api_key" || has_key(own, provider_id, auth_id));
  if (!usable) {
    error = "credential_not_found";
    return Json();
  }
  Json models = cred->value("models", Json::array());
  // A credential without models of its own falls back to the entry's. If both are empty, the
  // search below finds nothing and each selection is refused.
  if (models.empty()) models = entry.value("models", Json::array());
  if (std::find(models.begin(), models.end(), Json(model)) == models.end()) {
    error = "model_not_offered";
    return Json();
  }
  (*node)["provider_id"] = provider_id;
  (*node)["auth_id"] = auth_id;
  (*node)["auth_kind"] = cred->value("kind", "");
  (*node)["model"] = model;
  return inventory;
}

Json daemon_login(DaemonOwnState& own, const Json& provider, std::string& error) {
  static const std::regex uuid("^[0-9a-f]{8}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{12}$");
  const std::string login_id = provider.is_object() ? provider.value("login_id", "") : "";
  // The id test comes first for a reason: a provider that is not an object yields an empty
  // login_id, fails the pattern, and value() is never called on it.
  if (!std::regex_match(login_id, uuid) || provider.value("runtime", "") != kRuntime) {
    error = "invalid_login";
    return Json();
  }
  const bool check = provider.value("check", false);
  auto found = own.logins.find(login_id);
  if (check) {
    if (found == own.logins.end()) {
      error = "login_not_found";
      return Json();
    }
    // The person completes the page before the first check.
    found->second = true;
    // The account id equals the login id, which is the equality put_list asks of a chatgpt
    // credential.
    return Json{
        {"ok", true},
        {"login", Json{{"login_id", login_id}, {"status", "completed"}, {"account_id", login_id}}}};
  }
  // Without this refusal a second start would set a completed login back to false.
  if (found != own.logins.end()) {
    error = "login_exists";
    return Json();
  }
  own.logins[login_id] = false;
  return Json{{"ok", true},
              {"login", Json{{"login_id", login_id},
                             {"status", "pending"},
                             {"verification_uri", "https://login.invalid/device"},
                             {"user_code", "RAVO-" + token_hash(login_id).substr(0, 4)},
                             {"expires_in", 600}}}};
}

}  // namespace tessiva
