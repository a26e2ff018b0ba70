/*
 * Builds the JSON answers for a node's rules file and its skills, reading both beneath a fixed
 * base folder. Skill roots are scanned in one set order, project before user, and listing and
 * single reads both follow it, so a name present in several roots resolves by the same precedence.
 * Rules and skill files alike end in read_text_file_limited_beneath, which ties the opened file to
 * the one examined by path. File text passes through redaction before it enters a result. A node
 * without a working directory gives `matched` false and no error.
 */
#include "local_node_fs/rules_skills.h"

#include "common/path_prefix.h"
#include "common/text.h"
#include "local_node/redact_secrets.h"
#include "local_node_fs/beneath.h"
#include "local_node_fs/browser.h"
#include "local_node_fs/resolve.h"
#include "storage/path_has_no_symlinks.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <set>
#include <system_error>

namespace ravo::local_node_fs {

namespace fs = std::filesystem;
using ojson = nlohmann::ordered_json;

namespace {

constexpr std::string_view kRulesUnreadable = "无法读取该节点的规则文件，请检查本机目录权限后重试";
constexpr std::string_view kRulesLinked =
    "规则文件指向受限目录外部（符号链接已拦截），请检查工作目录";
constexpr std::string_view kRulesUnlocatable = "规则文件无法定位，请检查本机目录状态";
constexpr std::string_view kRulesOutside = "规则文件超出工作目录安全范围，已拒绝读取";
constexpr std::string_view kRulesUnpreviewable =
    "规则文件过大或不是有效的 UTF-8 文本，无法直接预览";
constexpr std::string_view kBadSkillName = "技能名称格式不合法，已拒绝读取";
constexpr std::string_view kSkillMissing = "未在节点受控技能目录中找到该技能，请刷新技能列表后重试";

// `rel` is relative to the working directory and serves as the label too. `origin` is set just for
// the team root and reaches the output as its own key.
struct RootSpec {
  std::string_view rel;
  std::optional<std::string_view> origin;
};
// The order is the precedence: the first root with a readable copy of a skill wins, so
// `.agents/skills` comes before `.claude/skills`.
constexpr std::array<RootSpec, 4> kProjectRoots = {
    RootSpec{".agents/skills", std::nullopt}, RootSpec{".agents/team-skills", "team"},
    RootSpec{".claude/skills", std::nullopt}, RootSpec{".codex/skills", std::nullopt}};
constexpr std::array<std::string_view, 3> kUserRoots = {".agents/skills", ".claude/skills",
                                                        ".codex/skills"};

// All six keys are written each time, with null for an unset file name or error. ordered_json
// keeps insertion order, and a test compares the dumped text, so moving a line here changes the
// output.
ojson rules_result(bool matched, std::optional<std::string> file_name, bool exists,
                   std::string content, std::optional<std::string_view> error) {
  ojson out = ojson::object();
  out["op"] = "read_rules";
  out["matched"] = matched;
  out["file_name"] = file_name ? ojson(*file_name) : ojson(nullptr);
  out["exists"] = exists;
  out["content"] = std::move(content);
  out["error"] = error ? ojson(std::string(*error)) : ojson(nullptr);
  return out;
}

// Narrower than path_is_within, which a deeper path can satisfy: with parent /w, /w/a passes and
// /w/a/b does not.
bool parent_is(const fs::path& child, const fs::path& parent) {
  return paths_equal_by_component(child.parent_path(), parent);
}

// stat follows links, so a root that is itself a link to a directory counts as one.
bool is_directory_following_links(const fs::path& p) {
  struct stat st {};
  return ::stat(p.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// For display only, as in `~/.codex/skills/big/SKILL.md`; files are opened through base and rel
// instead.
std::string path_rel_of(const SkillRoot& root, const std::string& name) {
  return root.label + "/" + name + "/SKILL.md";
}

// The valid skill names among the first 200 entries the root yields.
std::optional<std::vector<std::string>> collect_skill_dirs(const SkillRoot& root) {
  struct stat st {};
  // The identity taken here is passed to the open below, which ties the folder being listed to the
  // one examined by path.
  if (::stat(root.path.c_str(), &st) != 0) return std::nullopt;
  auto fd = open_beneath(root.base, root.rel, O_RDONLY | O_DIRECTORY, FileExpectation::same_as(st));
  if (fd.is_error()) return std::nullopt;
  DIR* dir = ::fdopendir(fd->get());
  if (dir == nullptr) return std::nullopt;
  // After fdopendir succeeds, the stream owns the descriptor and closedir closes it, so fd has to
  // let go or it would be closed twice. The release follows the null check because on failure fd
  // still owns it.
  fd->release();
  std::vector<std::string> names;
  std::size_t examined = 0;
  while (examined < kSkillRootMaxEntries) {
    const dirent* ent = ::readdir(dir);
    if (ent == nullptr) break;
    const std::string name = ent->d_name;
    if (name == "." || name == "..") continue;
    // Counted before the name check, so rejected names use up the allowance too, while `.` and
    // `..` do not. Entries arrive in directory order, so in a bigger root the file system decides
    // which 200 are seen.
    ++examined;
    if (is_valid_utf8(name) && is_valid_skill_name(name)) names.push_back(name);
  }
  ::closedir(dir);
  return names;
}

ojson skill_entry(const SkillRoot& root, const std::string& name, const std::string& description,
                  const std::optional<std::string>& content) {
  ojson out = ojson::object();
  out["name"] = name;
  out["scope"] = root.scope;
  out["path_rel"] = path_rel_of(root, name);
  out["description"] = description;
  // Present just when one skill is read; a listing leaves the key out instead of writing null.
  if (content) out["content"] = *content;
  if (root.origin) out["origin"] = *root.origin;
  return out;
}

std::string shown_description(const local_node::LocalNodeInfo& node, const std::string& text) {
  return local_node::redact_secrets(skill_description_from_front_matter(text), node.secret_values);
}

}  // namespace

std::optional<std::string> read_text_file_limited_beneath(const fs::path& base,
                                                          std::string_view rel, std::size_t limit) {
  // An empty `rel` stands for the base itself.
  const fs::path full = rel.empty() ? base : base / std::string(rel);
  struct stat st {};
  // lstat does not follow a final link, so a link fails the regular-file test. The size test turns
  // away an oversized file before it is opened.
  if (::lstat(full.c_str(), &st) != 0 || !S_ISREG(st.st_mode) ||
      static_cast<std::uint64_t>(st.st_size) > limit) {
    return std::nullopt;
  }
  // O_NONBLOCK keeps the open from hanging if the name has become a FIFO since the lstat.
  auto fd = open_beneath(base, rel, O_RDONLY | O_NONBLOCK, FileExpectation::same_as(st));
  if (fd.is_error()) return std::nullopt;
  // One byte more than the limit is asked for, so a file that grew after the lstat is noticed.
  // With a limit of 524288, reading 524289 bytes means refusal and not a silently cut text.
  auto bytes = read_up_to(fd->get(), limit + 1, static_cast<std::size_t>(st.st_size));
  if (bytes.is_error() || bytes->size() > limit || !is_valid_utf8(*bytes)) return std::nullopt;
  return bytes.release_value();
}

bool is_valid_skill_name(std::string_view name) {
  const std::string_view t = trim_white_space(name);
  // `.` and `..` are made of permitted characters, so they need their own test. The slash is not
  // in the permitted set, which keeps an accepted name to one path component.
  if (t.empty() || t.size() > 64 || t == "." || t == "..") return false;
  return std::all_of(t.begin(), t.end(), [](char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' ||
           c == '.' || c == '_';
  });
}

// Scans line by line and is no YAML parser: it takes the first line that starts with
// `description:` after trimming, so an indented key matches and a value continued on later lines
// is not joined. A missing block or key gives an empty string.
std::string skill_description_from_front_matter(std::string_view text) {
  while (text.starts_with("\xEF\xBB\xBF")) text.remove_prefix(3);
  if (!text.starts_with("---")) return {};
  const auto line_at = [&](std::size_t start, std::size_t end) {
    std::string_view line = text.substr(start, end - start);
    if (line.ends_with('\r')) line.remove_suffix(1);
    return trim_white_space(line);
  };
  std::size_t lf = text.find('\n');
  // A text that is just `---` with no line feed has no block to search.
  if (lf == std::string_view::npos) return {};
  if (line_at(0, lf) != "---") return {};
  std::size_t start = lf + 1;
  // The bound includes text.size(): after a final line feed, start equals the size, one empty line
  // is examined, and the missing line feed then ends the loop.
  while (start <= text.size()) {
    lf = text.find('\n', start);
    const std::size_t end = lf == std::string_view::npos ? text.size() : lf;
    const std::string_view line = line_at(start, end);
    // The closing fence ends the search, so a `description:` in the body is not picked up.
    if (line == "---") return {};
    if (line.starts_with("description:")) {
      std::string_view value = trim_white_space(line.substr(12));
      // Two characters are required so that a lone quote is not taken as both the opening and the
      // closing one; `description: "` yields the quote itself.
      if (char_count(value) >= 2 && (value.front() == '"' || value.front() == '\'') &&
          value.back() == value.front()) {
        value = value.substr(1, value.size() - 2);
      }
      // The cut is counted in characters, not bytes, so a multi-byte character is not split.
      return std::string(truncate_chars(value, kSkillDescriptionChars));
    }
    if (lf == std::string_view::npos) break;
    start = lf + 1;
  }
  return {};
}

std::vector<SkillRoot> scan_skill_roots(const local_node::LocalNodeInfo& node,
                                        const std::optional<std::string>& home) {
  std::vector<SkillRoot> roots;
  if (node.workdir) {
    for (const RootSpec& spec : kProjectRoots) {
      const auto path = join_node_relative_path(*node.workdir, spec.rel);
      // A root that does not exist is skipped, so it is missing from the listing's `roots` as
      // well.
      if (!path || !is_directory_following_links(*path)) continue;
      SkillRoot root;
      root.path = *path;
      root.label = std::string(spec.rel);
      root.scope = "project";
      if (spec.origin) root.origin = std::string(*spec.origin);
      root.base = *node.workdir;
      root.rel = relative_path_within_workdir(*node.workdir, *path);
      roots.push_back(std::move(root));
    }
  }
  // A home that fails this check, or cannot be made canonical below, costs just the user roots;
  // the project roots already collected are still returned.
  if (home && storage::path_has_no_symlinks(*home)) {
    std::error_code ec;
    const fs::path canonical_home = fs::canonical(*home, ec);
    if (!ec) {
      for (std::string_view rel : kUserRoots) {
        const auto path = join_node_relative_path(canonical_home, rel);
        if (!path || !is_directory_following_links(*path)) continue;
        SkillRoot root;
        root.path = *path;
        // The prefix separates user roots from project roots with the same relative path and keeps
        // the real home path out of the output.
        root.label = "~/" + std::string(rel);
        root.scope = "user";
        root.base = canonical_home;
        root.rel = relative_path_within_workdir(canonical_home, *path);
        roots.push_back(std::move(root));
      }
    }
  }
  return roots;
}

std::optional<std::string> read_skill_file(const SkillRoot& root, const std::string& name) {
  // Checked here as well as by the callers, because the name is joined to a path next.
  if (!is_valid_skill_name(name)) return std::nullopt;
  const fs::path dir = root.path / name;
  struct stat st {};
  // lstat makes a linked skill folder fail, even one that leads to a valid skill.
  if (::lstat(dir.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return std::nullopt;
  std::error_code ec;
  const fs::path canonical_dir = fs::canonical(dir, ec);
  // The resolved folder must be a direct child of the root. The comparison relies on root.path
  // being canonical already.
  if (ec || !path_is_within(canonical_dir, root.path) || !parent_is(canonical_dir, root.path)) {
    return std::nullopt;
  }
  const fs::path file = canonical_dir / "SKILL.md";
  if (::lstat(file.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return std::nullopt;
  const fs::path canonical_file = fs::canonical(file, ec);
  if (ec || !path_is_within(canonical_file, canonical_dir) ||
      !parent_is(canonical_file, canonical_dir)) {
    return std::nullopt;
  }
  const std::string rel = relative_path_within_workdir(root.base, canonical_file);
  // An empty relative path would make the reader below take the base itself as the file.
  if (rel.empty()) return std::nullopt;
  return read_text_file_limited_beneath(root.base, rel, kRulesFileLimit);
}

ojson read_rules_files(const local_node::LocalNodeInfo& node) {
  if (!node.workdir) return rules_result(false, std::nullopt, false, {}, std::nullopt);
  std::string lowered = node.runtime.value_or("");
  // Setting bit 0x20 lowers an ASCII letter: `C` is 0x43 and becomes 0x63, `c`. So a runtime of
  // `Claude-Code` matches `claude` and selects CLAUDE.md.
  for (char& c : lowered) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c | 0x20);
  }
  const std::string file_name =
      (node.runtime && lowered.find("claude") != std::string::npos) ? "CLAUDE.md" : "AGENTS.md";
  const fs::path& workdir = *node.workdir;
  const fs::path file = workdir / file_name;
  struct stat st {};
  if (::lstat(file.c_str(), &st) != 0) {
    // A missing rules file is an ordinary state, reported with `exists` false and no error. Other
    // lstat failures carry a message.
    if (is_not_found_error(errno)) return rules_result(true, file_name, false, {}, std::nullopt);
    return rules_result(true, file_name, false, {}, kRulesUnreadable);
  }
  // Anything but a regular file lands here, a directory as well as a link, and is reported as not
  // existing.
  if (!S_ISREG(st.st_mode)) return rules_result(true, file_name, false, {}, kRulesLinked);
  std::error_code ec;
  const fs::path canonical = fs::canonical(file, ec);
  if (ec) return rules_result(true, file_name, false, {}, kRulesUnlocatable);
  if (!path_is_within(canonical, workdir) || !parent_is(canonical, workdir)) {
    return rules_result(true, file_name, false, {}, kRulesOutside);
  }
  // The bare file name is enough, since parent_is has shown that the file lies directly in the
  // working directory.
  const auto text =
      read_text_file_limited_beneath(workdir, canonical.filename().native(), kRulesFileLimit);
  // `exists` is true with empty content because the file was found. This also covers a failed open
  // or read, which the reader does not tell apart from a size or encoding problem.
  if (!text) return rules_result(true, file_name, true, {}, kRulesUnpreviewable);
  return rules_result(true, file_name, true, redact_text_content(node.secret_values, *text),
                      std::nullopt);
}

ojson list_node_skills(const local_node::LocalNodeInfo& node,
                       const std::optional<std::string>& home) {
  ojson out = ojson::object();
  out["op"] = "list_skills";
  ojson skills = ojson::array();
  ojson roots_out = ojson::array();
  if (!node.workdir) {
    out["matched"] = false;
    out["skills"] = std::move(skills);
    out["roots"] = std::move(roots_out);
    out["warnings"] = ojson::array();
    out["error"] = nullptr;
    return out;
  }
  struct Found {
    std::string name;
    ojson entry;
  };
  std::vector<Found> found;
  std::set<std::string> taken;
  for (const SkillRoot& root : scan_skill_roots(node, home)) {
    // Added before the root is read, so a root that cannot be opened still appears in `roots`.
    roots_out.push_back(root.label);
    auto names = collect_skill_dirs(root);
    if (!names) continue;
    // Sorting removes the dependence on directory order.
    std::sort(names->begin(), names->end());
    for (const std::string& name : *names) {
      if (taken.count(name) != 0) continue;
      const auto text = read_skill_file(root, name);
      if (!text) continue;
      // A name is taken only once its file has been read, so an unreadable project copy does not
      // hide a readable user copy of the same name.
      taken.insert(name);
      found.push_back(
          {name, skill_entry(root, name, shown_description(node, *text), std::nullopt)});
    }
  }
  // Names are unique by now; this merges the separately sorted roots into one order by name.
  std::stable_sort(found.begin(), found.end(),
                   [](const Found& a, const Found& b) { return a.name < b.name; });
  for (Found& f : found) skills.push_back(std::move(f.entry));
  out["matched"] = true;
  out["skills"] = std::move(skills);
  out["roots"] = std::move(roots_out);
  out["warnings"] = ojson::array();
  out["error"] = nullptr;
  return out;
}

ojson read_node_skill(const local_node::LocalNodeInfo& node, const std::optional<std::string>& home,
                      const std::string& name) {
  ojson out = ojson::object();
  out["op"] = "read_skill";
  if (!node.workdir) {
    out["matched"] = false;
    out["skill"] = nullptr;
    out["error"] = nullptr;
    return out;
  }
  out["matched"] = true;
  // Tested before the roots are scanned, so a malformed name gets its own message instead of the
  // one for a missing skill.
  if (!is_valid_skill_name(name)) {
    out["skill"] = nullptr;
    out["error"] = std::string(kBadSkillName);
    return out;
  }
  // An unreadable copy is passed over and the next root tried, as in list_node_skills.
  for (const SkillRoot& root : scan_skill_roots(node, home)) {
    const auto text = read_skill_file(root, name);
    if (!text) continue;
    out["skill"] = skill_entry(root, name, shown_description(node, *text),
                               redact_text_content(node.secret_values, *text));
    out["error"] = nullptr;
    return out;
  }
  out["skill"] = nullptr;
  out["error"] = std::string(kSkillMissing);
  return out;
}

}  // namespace ravo::local_node_fs
