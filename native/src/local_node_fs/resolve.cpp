/*
 * Turns a node-relative path into a canonical path with its lstat status, or into a refusal.
 * resolve_node_file runs the checks from cheap to costly: the text of the path first, then an
 * lstat of each component, then canonicalisation and containment, and last the type and link count
 * of the target. The order also decides which refusal a caller sees when several apply. Nothing is
 * kept between calls, so each request is checked anew.
 */
#include "local_node_fs/resolve.h"

#include "common/path_prefix.h"
#include "local_ipc/normalize_relative_path.h"
#include "local_node_fs/path_rules.h"

#include <cerrno>
#include <system_error>

namespace ravo::local_node_fs {

namespace fs = std::filesystem;

namespace {

NodePathRefusal refuse(std::string_view code, std::string_view message) {
  return {std::string(code), std::string(message)};
}

// lstat of each prefix of `workdir` + `clean`, built as text: a
// std::filesystem::path with a trailing "/" would follow a final link.
std::optional<NodePathRefusal> walk_without_links(const fs::path& workdir, std::string_view clean) {
  // For "/w" and "a/b.txt" this examines "/w/a" and then "/w/a/b.txt". The working directory
  // itself is not examined, and an empty `clean` passes without any lstat.
  std::string current = workdir.native();
  std::size_t start = 0;
  while (start < clean.size()) {
    std::size_t end = clean.find('/', start);
    if (end == std::string_view::npos) end = clean.size();
    // A working directory of "/" already ends in a slash and must not get a second one.
    if (current.empty() || current.back() != '/') current.push_back('/');
    current.append(clean.substr(start, end - start));
    struct stat st {};
    if (::lstat(current.c_str(), &st) != 0) {
      // Saved at once, since later calls may overwrite errno.
      const int err = errno;
      // Only ENOENT is reported as missing. For "a.txt/b" with a.txt a regular file, lstat fails
      // with ENOTDIR and the answer is forbidden.
      return is_not_found_error(err)
                 ? refuse(refusal_code::kNotFound, refusal_text::kNotFound)
                 : refuse(refusal_code::kForbidden, refusal_text::kStatusUnreadable);
    }
    if (S_ISLNK(st.st_mode))
      return refuse(refusal_code::kForbidden, refusal_text::kSymlinkOnTheWay);
    start = end + 1;
  }
  return std::nullopt;
}

// Secrets are tested first, so a path that is both secret and restricted is reported as secret.
std::optional<NodePathRefusal> name_rules(std::string_view rel, std::string_view workdir_text) {
  if (detect_secret_path(rel, workdir_text))
    return refuse(refusal_code::kSecret, refusal_text::kSecret);
  if (hidden_reason_for_path(rel, workdir_text)) {
    return refuse(refusal_code::kForbidden, refusal_text::kRestricted);
  }
  return std::nullopt;
}

}  // namespace

NodePathRefusal file_gone_error(int) {
  return refuse(refusal_code::kNotFound, refusal_text::kGone);
}

std::optional<fs::path> join_node_relative_path(const fs::path& workdir,
                                                std::string_view rel_path) {
  const auto clean = local_ipc::normalize_relative_path(rel_path);
  if (!clean) return std::nullopt;
  std::string current = workdir.native();
  std::size_t start = 0;
  while (start < clean->size()) {
    std::size_t end = clean->find('/', start);
    if (end == std::string::npos) end = clean->size();
    if (current.empty() || current.back() != '/') current.push_back('/');
    current.append(*clean, start, end - start);
    struct stat st {};
    // A missing component and a link both end as nullopt here; the distinct refusals come from
    // walk_without_links, which resolve_node_file runs beforehand.
    if (::lstat(current.c_str(), &st) != 0 || S_ISLNK(st.st_mode)) return std::nullopt;
    start = end + 1;
  }
  std::error_code ec;
  // This also resolves links in the part above the request, so a `workdir` spelled through a link
  // gives a result with a different prefix.
  fs::path canonical = fs::canonical(fs::path(current), ec);
  if (ec) return std::nullopt;
  if (!path_is_within(canonical, workdir)) return std::nullopt;
  return canonical;
}

std::string relative_path_within_workdir(const fs::path& workdir, const fs::path& path) {
  // Compares whole components, so "/wx/a" is not inside "/w". Empty components, such as the one
  // after a trailing slash, are skipped: "/w/" and "/w/a/b.txt" give "a/b.txt".
  auto it = path.begin();
  for (const auto& element : workdir) {
    if (element.empty()) continue;
    while (it != path.end() && it->empty()) ++it;
    if (it == path.end() || *it != element) return {};
    ++it;
  }
  std::string out;
  for (; it != path.end(); ++it) {
    if (it->empty()) continue;
    if (!out.empty()) out.push_back('/');
    out += it->native();
  }
  return out;
}

NodeFileResolution resolve_node_file(const local_node::LocalNodeInfo& node,
                                     std::string_view rel_path, bool allow_root_and_dirs) {
  if (!node.workdir) return refuse(refusal_code::kUnmatched, "");
  const fs::path& workdir = *node.workdir;
  if (is_unc_path(workdir.native()))
    return refuse(refusal_code::kForbidden, refusal_text::kUncShare);

  const auto clean = local_ipc::normalize_relative_path(rel_path);
  // An empty normalised path means the working directory itself, which only callers that accept
  // directories may ask for.
  if (!clean || (clean->empty() && !allow_root_and_dirs)) {
    return refuse(refusal_code::kInvalidPath, refusal_text::kInvalidPath);
  }
  const std::string workdir_text = workdir_slash_text(workdir);
  if (auto refusal = name_rules(*clean, workdir_text)) return *refusal;
  if (auto refusal = walk_without_links(workdir, *clean)) return *refusal;

  const auto target = join_node_relative_path(workdir, *clean);
  if (!target) return refuse(refusal_code::kForbidden, refusal_text::kOutsideBoundary);
  if (is_unc_path(target->native()))
    return refuse(refusal_code::kForbidden, refusal_text::kUncShare);
  std::string canonical_rel = relative_path_within_workdir(workdir, *target);
  // The names are judged again on the canonical path, because that is the spelling handed to the
  // caller and it may differ from the requested one.
  if (auto refusal = name_rules(canonical_rel, workdir_text)) return *refusal;

  ResolvedNodeFile resolved;
  // This status goes out with the result as the identity open_beneath expects, so it is taken
  // last, from the canonical path.
  if (::lstat(target->c_str(), &resolved.status) != 0) return file_gone_error(errno);
  const mode_t type = resolved.status.st_mode & S_IFMT;
  if (type == S_IFREG) {
    // A second link means the same file has another name, possibly outside the working directory,
    // that no path check can see. Directories are exempt, as their link count is normally above
    // one.
    if (resolved.status.st_nlink >= 2)
      return refuse(refusal_code::kForbidden, refusal_text::kHardLink);
  } else if (type == S_IFLNK) {
    return refuse(refusal_code::kForbidden, refusal_text::kSymlinkTarget);
  } else if (!allow_root_and_dirs) {
    return refuse(refusal_code::kForbidden, refusal_text::kNotRegular);
  }
  resolved.path = *target;
  resolved.rel_path = std::move(canonical_rel);
  return resolved;
}

}  // namespace ravo::local_node_fs
