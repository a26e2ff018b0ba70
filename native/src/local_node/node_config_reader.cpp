/*
 * Decides whether one candidate config.json is the wanted node and, if so, collects its details.
 * Cheap checks on the path and file type come first, then canonical paths, containment and
 * ownership, and only then is the content read and matched by id and Hub. A failure up to and
 * including the logs check refuses the candidate, whereas an alias, runtime or working directory
 * that cannot be found is just left empty.
 */
#include "local_node/node_config_reader.h"

#include "common/path_prefix.h"
#include "common/text.h"
#include "local_node/node_secret_values.h"
#include "local_node/url_origin.h"
#include "storage/file_read.h"
#include "storage/path_has_no_symlinks.h"

#include <sys/stat.h>

#include <cerrno>

namespace ravo::local_node {

namespace fs = std::filesystem;

namespace {

// Parsing runs with exceptions off, so bad syntax comes back as a discarded value. Arrays and
// plain values are refused too, which lets callers look up keys without checking the type again.
std::optional<nlohmann::json> parse_object(const std::optional<std::string>& text) {
  if (!text) return std::nullopt;
  nlohmann::json value = nlohmann::json::parse(*text, nullptr, false);
  if (value.is_discarded() || !value.is_object()) return std::nullopt;
  return value;
}

// Owned by the user and not writable by group or others: a node directory
// another account can write into is not this user's node.
bool is_privately_owned(const fs::path& path, uid_t euid) {
  struct stat st {};
  // lstat judges the entry itself and not a link's target. The mask 022 covers group and other
  // write: 0755 passes, 0620 leaves 020 and fails.
  return ::lstat(path.c_str(), &st) == 0 && st.st_uid == euid && (st.st_mode & 022) == 0;
}

// A non-blank string, trimmed.
std::optional<std::string> trimmed_string(const nlohmann::json& value) {
  // get_ref throws on a value of another type, so this test must come first.
  if (!value.is_string()) return std::nullopt;
  const std::string_view trimmed = trim_white_space(value.get_ref<const std::string&>());
  if (trimmed.empty()) return std::nullopt;
  return std::string(trimmed);
}

// Null means the key is absent; a JSON null gives a valid pointer, so callers test both. The
// pointer refers into `object` and is valid only while that lives unchanged.
const nlohmann::json* member(const nlohmann::json& object, const char* key) {
  const auto it = object.find(key);
  return it == object.end() ? nullptr : &*it;
}

// Both sides without a network agree, and a network on one side only does not. Callers pass
// trimmed values with blanks already turned into none.
bool network_rule(const std::optional<std::string>& config_network,
                  const std::optional<std::string>& session_network) {
  if (!config_network) return !session_network;
  return session_network && *session_network == *config_network;
}

// A usable directory candidate: absolute, free of links, a directory; its
// canonical form.
std::optional<fs::path> usable_directory(const fs::path& candidate) {
  // Links have to be looked for in the path as given, because fs::canonical resolves them and
  // would hide them.
  if (!candidate.is_absolute() || !storage::path_has_no_symlinks(candidate) ||
      !storage::is_real_directory(candidate)) {
    return std::nullopt;
  }
  std::error_code ec;
  fs::path canonical = fs::canonical(candidate, ec);
  if (ec) return std::nullopt;
  return canonical;
}

}  // namespace

bool is_node_config_path(const fs::path& path) { return path.filename() == "config.json"; }

std::optional<std::string> first_string_field(const nlohmann::json& config,
                                              std::initializer_list<const char*> keys) {
  for (const char* key : keys) {
    if (const auto* value = member(config, key)) {
      if (auto text = trimmed_string(*value)) return text;
    }
  }
  return std::nullopt;
}

// Compares origins, not whole addresses, so a differing path in the address does not matter.
// Without a server in the session neither the Hub nor the network nor the record is looked at.
bool node_matches_hub(const nlohmann::json& config, const fs::path& node_dir,
                      std::string_view node_id, const HubSession& session) {
  if (!session.server_url) return true;
  const auto session_origin = url_origin(*session.server_url);
  if (!session_origin) return false;
  std::optional<std::string> session_network;
  if (session.network_id) {
    const std::string_view trimmed = trim_white_space(*session.network_id);
    if (!trimmed.empty()) session_network = std::string(trimmed);
  }

  bool names_hub = false;
  for (const char* key : {"hub", "hub_url", "server_url", "url"}) {
    const auto* value = member(config, key);
    // Null counts as absent, but a blank or non-string value refuses the node below, as does an
    // address without a usable origin. One matching key does not make up for another that differs.
    if (value == nullptr || value->is_null()) continue;
    const auto text = trimmed_string(*value);
    if (!text || url_origin(*text) != session_origin) return false;
    names_hub = true;
  }

  std::optional<std::string> config_network;
  if (const auto* value = member(config, "network_id"); value != nullptr && !value->is_null()) {
    // A number here refuses the node, while a blank string counts as no network.
    if (!value->is_string()) return false;
    config_network = trimmed_string(*value);
  }

  const fs::path record_path = node_dir / "local-ipc.json";
  struct stat st {};
  if (::lstat(record_path.c_str(), &st) != 0) {
    // Only ENOENT proves that there is no record. After another error one might exist and
    // disagree, so the node is refused.
    if (errno != ENOENT) return false;
    return names_hub && network_rule(config_network, session_network);
  }
  if (!S_ISREG(st.st_mode)) return false;

  // A record decides alone, even when the configuration named the Hub.
  const auto record = parse_object(
      storage::read_text_file_limited(record_path.native(), storage::kDiscoveryRecordLimit));
  if (!record) return false;
  if (const auto* id = member(*record, "node_id")) {
    // The id in the record is optional and compared trimmed. A blank or non-string one is ignored;
    // a different one refuses.
    if (const auto trimmed = trimmed_string(*id); trimmed && *trimmed != node_id) return false;
  }
  const auto* origin = member(*record, "hub_url_origin");
  const auto origin_text = origin ? trimmed_string(*origin) : std::nullopt;
  if (!origin_text || url_origin(*origin_text) != session_origin) return false;
  const auto* network = member(*record, "network_id");
  const auto record_network = network ? trimmed_string(*network) : std::nullopt;
  // Without a network in the record, neither the configuration nor the session may have one.
  // Otherwise the session must equal the record, and the configuration may leave its network out
  // but not contradict it.
  if (!record_network) return !config_network && !session_network;
  if (!session_network || *session_network != *record_network) return false;
  return !config_network || *config_network == *record_network;
}

// Expects a canonical `node_dir`, since its parents are compared with the canonical home. The home
// exclusion applies to the derived directory only; a configured key that names the home is
// returned before it.
std::optional<fs::path> node_workdir(const nlohmann::json& config, const fs::path& node_dir,
                                     const std::optional<std::string>& home) {
  for (const char* key : {"workdir", "project_dir", "cwd", "workspace"}) {
    const auto* value = member(config, key);
    if (value == nullptr) continue;
    const auto text = trimmed_string(*value);
    // A relative path, like an unusable directory on the next line, moves on to the next key
    // instead of failing.
    if (!text || text->front() != '/') continue;
    if (auto dir = usable_directory(*text)) return dir;
  }

  // Both /p/.ravo and /p/.ravo/nodes/d give /p. Any other layout has no derived directory.
  std::optional<fs::path> derived;
  if (node_dir.filename() == ".ravo") {
    derived = node_dir.parent_path();
  } else if (node_dir.parent_path().filename() == "nodes" &&
             node_dir.parent_path().parent_path().filename() == ".ravo") {
    derived = node_dir.parent_path().parent_path().parent_path();
  }
  if (!derived) return std::nullopt;
  if (home) {
    std::error_code ec;
    const fs::path canonical_home = fs::canonical(*home, ec);
    if (!ec && paths_equal_by_component(*derived, canonical_home)) return std::nullopt;
  }
  return usable_directory(*derived);
}

// `root` must already be canonical, because the canonical node paths are tested against it.
std::optional<LocalNodeInfo> read_node_config(const fs::path& config_path, const fs::path& root,
                                              std::string_view node_id, const NodeLookup& lookup) {
  if (!is_node_config_path(config_path)) return std::nullopt;
  struct stat st {};
  // lstat does not follow links, so a linked config.json is refused here, before fs::canonical
  // would resolve it.
  if (::lstat(config_path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return std::nullopt;
  const fs::path given_dir = config_path.parent_path();
  if (given_dir.empty() || !storage::is_real_directory(given_dir)) return std::nullopt;

  std::error_code ec;
  const fs::path node_dir = fs::canonical(given_dir, ec);
  if (ec) return std::nullopt;
  const fs::path config = fs::canonical(config_path, ec);
  if (ec) return std::nullopt;
  // Checked on the resolved paths: both must lie within the root, and the file must still be
  // config.json directly in the node directory.
  if (!path_is_within(node_dir, root) || !path_is_within(config, root) ||
      !paths_equal_by_component(config.parent_path(), node_dir) ||
      config.filename() != "config.json") {
    return std::nullopt;
  }
  // The directory counts as well as the file, since write access to it is enough to replace
  // config.json.
  if (!is_privately_owned(node_dir, lookup.euid) || !is_privately_owned(config, lookup.euid)) {
    return std::nullopt;
  }

  const auto object =
      parse_object(storage::read_text_file_limited(config.native(), storage::kNodeConfigLimit));
  if (!object) return std::nullopt;
  const auto* id = member(*object, "node_id");
  // No trimming here: " n1 " is not "n1".
  if (id == nullptr || !id->is_string() || id->get_ref<const std::string&>() != node_id) {
    return std::nullopt;
  }
  if (!node_matches_hub(*object, node_dir, node_id, lookup.session)) return std::nullopt;

  LocalNodeInfo info;
  info.root = root;
  info.node_dir = node_dir;
  info.logs_dir = node_dir / "logs";
  struct stat logs {};
  // A node without logs is accepted and still gets the path where they would be. A file or a link
  // in that spot refuses the node.
  if (::lstat(info.logs_dir.c_str(), &logs) == 0) {
    if (!S_ISDIR(logs.st_mode)) return std::nullopt;
    const fs::path canonical_logs = fs::canonical(info.logs_dir, ec);
    if (ec || !path_is_within(canonical_logs, root) || !path_is_within(canonical_logs, node_dir)) {
      return std::nullopt;
    }
  } else if (errno != ENOENT) {
    return std::nullopt;
  }

  info.alias = first_string_field(*object, {"alias"});
  info.runtime = first_string_field(*object, {"runtime", "agent", "adapter"});
  info.workdir = node_workdir(*object, node_dir, lookup.home);
  // Values from the configuration and from the secrets file share one list before it is finalized,
  // so a secret found in both appears once.
  std::vector<std::string> values;
  node_token_values(*object, values);
  read_secrets_env(node_dir, root, values);
  info.secret_values = finalize_secret_values(std::move(values));
  return info;
}

}  // namespace ravo::local_node
