// What steers a node: its rules file (CLAUDE.md or AGENTS.md) and the skills
// of the project's and the user's skill folders, each shown redacted.
#pragma once

#include "local_node/local_node_info.h"

#include <nlohmann/json.hpp>

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace ravo::local_node_fs {

inline constexpr std::size_t kRulesFileLimit = 524288;
inline constexpr std::size_t kSkillRootMaxEntries = 200;
inline constexpr std::size_t kSkillDescriptionChars = 240;

struct SkillRoot {
  std::filesystem::path path;  // canonical
  std::string label;
  std::string scope;  // "project" or "user"
  std::optional<std::string> origin;
  // The folder the root is read beneath (the working directory or the
  // canonical home) and the root relative to it.
  std::filesystem::path base;
  std::string rel;
};

// `base`/`rel` read beneath `base` without following links: a regular file
// of at most `limit` bytes, valid UTF-8. Nothing otherwise.
std::optional<std::string> read_text_file_limited_beneath(const std::filesystem::path& base,
                                                          std::string_view rel, std::size_t limit);

bool is_valid_skill_name(std::string_view name);
std::string skill_description_from_front_matter(std::string_view text);

std::vector<SkillRoot> scan_skill_roots(const local_node::LocalNodeInfo& node,
                                        const std::optional<std::string>& home);
std::optional<std::string> read_skill_file(const SkillRoot& root, const std::string& name);

// The results of read_rules, list_skills and read_skill.
nlohmann::ordered_json read_rules_files(const local_node::LocalNodeInfo& node);
nlohmann::ordered_json list_node_skills(const local_node::LocalNodeInfo& node,
                                        const std::optional<std::string>& home);
nlohmann::ordered_json read_node_skill(const local_node::LocalNodeInfo& node,
                                       const std::optional<std::string>& home,
                                       const std::string& name);

}  // namespace ravo::local_node_fs
