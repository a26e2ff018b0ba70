/*
 * Converts the grant map to and from its JSON file. Reading walks the nested objects from scope to
 * node to entry and is all or nothing: one bad value anywhere yields an empty map. Writing goes
 * through the serializer to a temporary file that then replaces the real one. The key names in the
 * reading and writing halves have to stay the same.
 */
#include "local_node/log_grants.h"

#include "common/json/document.h"
#include "common/result.h"
#include "storage/file_helpers.h"
#include "storage/file_read.h"

#include <nlohmann/json.hpp>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <set>

namespace ravo::local_node {

namespace {

using json::Kind;
using json::Node;

// Each level refuses a repeated key, so no grant is silently replaced.
template <typename Visit>
bool each_member_once(const Node& object, Visit visit) {
  // A value that is not an object fails here, so a null scope refuses the whole file. A false from
  // `visit` also ends the walk and passes up through every enclosing level.
  if (object.kind() != Kind::object) return false;
  std::set<std::string_view> seen;
  for (const json::Member member : object.members()) {
    if (!seen.insert(member.key).second) return false;
    if (!visit(member.key, *member.value)) return false;
  }
  return true;
}

// Null leaves `out` untouched, which matches the null written for an absent value. An empty string
// is kept as a present, empty text.
bool read_optional_text(const Node& value, std::optional<std::string>& out) {
  if (value.is_null()) return true;
  if (value.kind() != Kind::string) return false;
  out = std::string(value.string());
  return true;
}

// Unknown keys are ignored, but "verified_at" is required and may not be negative. On failure the
// entry can be partly filled, which is harmless because parse_grants then discards the whole map.
bool read_entry(const Node& node, GrantEntry& entry) {
  bool has_verified_at = false;
  const bool ok = each_member_once(node, [&](std::string_view key, const Node& value) {
    if (key == "verified_at") {
      if (value.kind() != Kind::integer || value.is_negative()) return false;
      entry.verified_at = value.unsigned_value();
      has_verified_at = true;
    } else if (key == "alias") {
      return read_optional_text(value, entry.alias);
    } else if (key == "hub_config_path") {
      return read_optional_text(value, entry.hub_config_path);
    }
    return true;
  });
  return ok && has_verified_at;
}

// Other top-level keys are skipped, but "scopes" must exist: {"scopes":{}} gives an empty map,
// while {} gives none.
std::optional<GrantMap> parse_grants(std::string_view text) {
  auto document = json::parse(text);
  if (!document) return std::nullopt;
  GrantMap grants;
  bool has_scopes = false;
  const bool ok = each_member_once(document->root(), [&](std::string_view key, const Node& value) {
    if (key != "scopes") return true;
    has_scopes = true;
    return each_member_once(value, [&](std::string_view scope, const Node& nodes) {
      // Creates the scope even if it holds no nodes, so an empty scope survives a read and a
      // write.
      auto& scope_map = grants[std::string(scope)];
      return each_member_once(nodes, [&](std::string_view node_id, const Node& entry) {
        return read_entry(entry, scope_map[std::string(node_id)]);
      });
    });
  });
  if (!ok || !has_scopes) return std::nullopt;
  return grants;
}

}  // namespace

std::optional<std::string> log_grants_path(const std::optional<std::string>& home) {
  if (!home) return std::nullopt;
  return *home + "/.ravo/app/local-log-grants.json";
}

GrantMap read_log_grants(const std::string& path) {
  const auto text = storage::read_text_file_limited(path, storage::kGrantFileLimit);
  if (!text) return {};
  // The general reader skips a byte order mark; the grant file never has one.
  if (text->rfind("\xEF\xBB\xBF", 0) == 0) return {};
  return parse_grants(*text).value_or(GrantMap{});
}

// ordered_json keeps insertion order, so equal maps give identical text. One bare grant gives
// {"scopes":{"s":{"n1":{"verified_at":5,"alias":null,"hub_config_path":null}}}}.
std::string serialize_log_grants(const GrantMap& grants) {
  nlohmann::ordered_json scopes = nlohmann::ordered_json::object();
  for (const auto& [scope, nodes] : grants) {
    nlohmann::ordered_json scope_json = nlohmann::ordered_json::object();
    for (const auto& [node_id, entry] : nodes) {
      nlohmann::ordered_json grant = nlohmann::ordered_json::object();
      grant["verified_at"] = entry.verified_at;
      grant["alias"] = entry.alias ? nlohmann::ordered_json(*entry.alias) : nullptr;
      grant["hub_config_path"] =
          entry.hub_config_path ? nlohmann::ordered_json(*entry.hub_config_path) : nullptr;
      scope_json[node_id] = std::move(grant);
    }
    scopes[scope] = std::move(scope_json);
  }
  nlohmann::ordered_json file = nlohmann::ordered_json::object();
  file["scopes"] = std::move(scopes);
  // The -1 selects compact output. Invalid UTF-8 in a name is replaced, whereas the default
  // handler would throw out of a write that is meant to be quiet.
  return file.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
}

void write_log_grants(const std::string& path, const GrantMap& grants) {
  if (auto parent = storage::parent_of(path)) (void)storage::create_private_dir(*parent);
  const std::string text = serialize_log_grants(grants);
  const std::string temporary = path + ".tmp";
  // O_NOFOLLOW makes the open fail if the temporary name is a symbolic link, so its target is not
  // truncated.
  const int fd =
      ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (fd < 0) return;
  // An existing temporary file keeps its old mode through O_TRUNC.
  while (::fchmod(fd, 0600) != 0 && errno == EINTR) {
  }
  // The rename happens only after the whole text was written. If writing fails, the previous grant
  // file stays as it was, and the leftover temporary is truncated by the next write.
  if (storage::write_all(fd, text).ok()) (void)::rename(temporary.c_str(), path.c_str());
  ::close(fd);
}

}  // namespace ravo::local_node
