/*
 * Finds a node on this machine by trying candidate config.json files until read_node_config
 * accepts one. A path reported by the Hub comes first, then three "nodes" directories below the
 * .ravo directory of the home, then the config.json directly in .ravo. The caller gets a node or
 * none, without a reason for the failure.
 */
#include "local_node/locate_local_node.h"

#include "common/path_prefix.h"
#include "common/text.h"
#include "local_node/node_config_reader.h"
#include "local_node/node_identity.h"
#include "storage/path_has_no_symlinks.h"

namespace ravo::local_node {

namespace fs = std::filesystem;

namespace {

// A Hub-reported config.json directly in a ".ravo" directory, or in a node
// directory of the "nodes" directory of one.
std::optional<LocalNodeInfo> from_hub_reported_path(const std::string& hint,
                                                    const std::string& node_id,
                                                    const NodeLookup& lookup) {
  const std::string_view trimmed = trim_white_space(hint);
  if (trimmed.empty() || trimmed.front() != '/') return std::nullopt;
  const fs::path path(trimmed);
  // Tested on the path as given, because fs::canonical resolves links and would hide them.
  if (!storage::path_has_no_symlinks(path)) return std::nullopt;
  std::error_code ec;
  const fs::path canonical = fs::canonical(path, ec);
  if (ec || canonical.filename() != "config.json") return std::nullopt;
  const fs::path dir = canonical.parent_path();
  fs::path root;
  // The root depends on the layout: "/h/.ravo/config.json" gives "/h/.ravo", and
  // "/h/.ravo/nodes/x/config.json" gives "/h/.ravo/nodes".
  if (dir.filename() == ".ravo") {
    root = dir;
  } else if (dir.parent_path().filename() == "nodes" &&
             dir.parent_path().parent_path().filename() == ".ravo") {
    root = dir.parent_path();
  } else {
    return std::nullopt;
  }
  return read_node_config(path, root, node_id, lookup);
}

std::optional<LocalNodeInfo> search_place(const fs::path& place, const std::string& node_id,
                                          const NodeLookup& lookup) {
  if (!storage::is_real_directory(place)) return std::nullopt;
  std::error_code ec;
  const fs::path root = fs::canonical(place, ec);
  if (ec) return std::nullopt;

  // The directory named after the id is tried first, which needs no scan; the loop below tries
  // directories of any name.
  if (auto node = read_node_config(root / node_id / "config.json", root, node_id, lookup)) {
    return node;
  }
  std::size_t examined = 0;
  fs::directory_iterator it(root, ec);
  // An error on opening or advancing ends the scan as no match. The limit counts plain files too,
  // and directory order is unspecified, so in a larger directory which entries are reached is not
  // fixed.
  for (; !ec && it != fs::directory_iterator() && examined < kMaxPlaceEntries; it.increment(ec)) {
    std::error_code status_ec;
    // symlink_status does not follow links, so a link to a directory fails the directory test
    // below and is skipped.
    const fs::file_status status = it->symlink_status(status_ec);
    if (status_ec) continue;  // unreadable entries are not counted
    ++examined;
    if (!fs::is_directory(status)) continue;
    if (auto node = read_node_config(it->path() / "config.json", root, node_id, lookup)) {
      return node;
    }
  }
  return std::nullopt;
}

}  // namespace

std::optional<LocalNodeInfo> locate_local_node(std::string_view node_id,
                                               const std::optional<std::string>& hub_config_path,
                                               const NodeLookup& lookup) {
  // The id becomes a path component in search_place, so it is validated before a path is built
  // from it.
  auto validated = validate_node_id(node_id);
  if (!validated) return std::nullopt;
  const std::string id = validated.release_value();

  if (hub_config_path) {
    // A reported path that leads to no node is not final: the search goes on under the home
    // directory.
    if (auto node = from_hub_reported_path(*hub_config_path, id, lookup)) return node;
  }
  if (!lookup.home) return std::nullopt;

  const fs::path ravo = fs::path(*lookup.home) / ".ravo";
  if (!storage::is_real_directory(ravo)) return std::nullopt;
  std::error_code ec;
  // Canonical because it is compared with node_dir, which is canonical too.
  const fs::path base = fs::canonical(ravo, ec);
  if (ec) return std::nullopt;

  const fs::path places[] = {
      base / "nodes",
      base / "app" / "local-daemon" / ".ravo" / "nodes",
      base / "app" / "local-daemon" / "home" / ".ravo" / "nodes",
  };
  for (const fs::path& place : places) {
    auto node = search_place(place, id, lookup);
    // A node reached through a link out of ~/.ravo is not the user's.
    if (node && path_is_within(node->node_dir, base)) return node;
  }
  // Last, .ravo itself is tried as the node's directory, with itself as the root.
  return read_node_config(base / "config.json", base, id, lookup);
}

}  // namespace ravo::local_node
