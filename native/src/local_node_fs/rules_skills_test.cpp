/*
 * Runs the rules and skills functions against files written to disk and checks choice of file,
 * precedence, size limits, redaction and refused links. The fixture's tests run once for each of
 * two backends, openat2 and segment_walk, and expect the same results from both. The front-matter
 * test works on strings alone and runs once.
 */
#include "local_node_fs/rules_skills.h"

#include "local_node_fs/hostile_workdir_for_tests.h"

#include <fmt/format.h>
#include <gtest/gtest.h>

namespace ravo::local_node_fs {
namespace {

using testing::HostileWorkdir;

// The home folder is created under fx.t() and handed to each call that needs one, so results do
// not depend on the home of whoever runs the tests.
class RulesAndSkills : public testing::PerBackend {
 protected:
  void SetUp() override {
    PerBackend::SetUp();
    // A fatal failure in SetUp makes the framework skip the test body, so no test runs on a
    // half-built fixture.
    ASSERT_TRUE(fx.ok());
    home = fx.t() / "home";
    std::filesystem::create_directories(home);
  }
  // Replaces just the runtime; the working directory and the secrets stay as the fixture made
  // them.
  local_node::LocalNodeInfo node_with(std::optional<std::string> runtime) {
    auto n = fx.node();
    n.runtime = std::move(runtime);
    return n;
  }
  void skill(const std::filesystem::path& root, const std::string& name, const std::string& text) {
    HostileWorkdir::write_abs(root / name / "SKILL.md", text);
  }
  HostileWorkdir fx;
  std::filesystem::path home;
};

// Both rules files exist in each case, so the runtime alone decides the answer. `Claude-Code`
// covers upper-case letters, and a missing runtime falls back to AGENTS.md. The line ending
// written as CR LF is expected back as a bare line feed.
TEST_P(RulesAndSkills, RulesFileByRuntime) {
  fx.write("CLAUDE.md", "claude rules " + fx.canary());
  fx.write("AGENTS.md", "agents rules\r\n");
  struct Case {
    std::optional<std::string> runtime;
    std::string file;
    std::string content;
  };
  const Case cases[] = {{"Claude-Code", "CLAUDE.md", "claude rules [REDACTED]"},
                        {"claude", "CLAUDE.md", "claude rules [REDACTED]"},
                        {"codex", "AGENTS.md", "agents rules\n"},
                        {std::nullopt, "AGENTS.md", "agents rules\n"}};
  for (const Case& c : cases) {
    const auto r = read_rules_files(node_with(c.runtime));
    EXPECT_EQ(r["file_name"], c.file);
    EXPECT_EQ(r["content"], c.content);
    EXPECT_EQ(r["exists"], true);
  }
}

TEST_P(RulesAndSkills, RulesFileRefusals) {
  const auto node = node_with(std::nullopt);
  // The whole text is compared, which pins key order and the explicit null as well as the values.
  EXPECT_EQ(
      read_rules_files(node).dump(),
      R"({"op":"read_rules","matched":true,"file_name":"AGENTS.md","exists":false,"content":"","error":null})");
  // The name exists as a link, yet the answer must say it does not and give the link message.
  fx.symlink(fx.x() / "canary.txt", "AGENTS.md");
  auto r = read_rules_files(node);
  EXPECT_EQ(r["exists"], false);
  EXPECT_EQ(r["error"], "规则文件指向受限目录外部（符号链接已拦截），请检查工作目录");
  std::filesystem::remove(fx.w() / "AGENTS.md");
  // One byte over kRulesFileLimit is refused. The later write of exactly 524288 bytes must be
  // accepted, so the limit is inclusive.
  fx.write("AGENTS.md", std::string(524289, 'a'));
  r = read_rules_files(node);
  EXPECT_EQ(r["exists"], true);
  EXPECT_EQ(r["content"], "");
  EXPECT_EQ(r["error"], "规则文件过大或不是有效的 UTF-8 文本，无法直接预览");
  fx.write("AGENTS.md", std::string(524288, 'a'));
  EXPECT_TRUE(read_rules_files(node)["error"].is_null());
}

TEST_P(RulesAndSkills, SkillListingAcrossRoots) {
  skill(fx.w() / ".agents/skills", "review", "---\ndescription: project review\n---\n");
  skill(home / ".claude/skills", "review", "---\ndescription: user review\n---\n");
  skill(fx.w() / ".agents/team-skills", "deploy", "---\ndescription: team\n---\n");
  // One byte too large to read, so the `big` in the user's root must be listed in its place.
  HostileWorkdir::write_abs(fx.w() / ".codex/skills/big/SKILL.md", std::string(524289, 'x'));
  skill(home / ".codex/skills", "big", "---\ndescription: 'user big'\n---\n");
  // The space and the exclamation mark make the name invalid: the root is listed, the skill is
  // not. The `empty` folder below is left out because it has no SKILL.md.
  skill(home / ".agents/skills", "bad name!", "x");
  fx.mkdir(".claude/skills/empty");
  const auto r = list_node_skills(node_with(std::nullopt), home.native());
  EXPECT_EQ(
      r["roots"].dump(),
      R"([".agents/skills",".agents/team-skills",".claude/skills",".codex/skills","~/.agents/skills","~/.claude/skills","~/.codex/skills"])");
  EXPECT_EQ(
      r["skills"].dump(),
      R"([{"name":"big","scope":"user","path_rel":"~/.codex/skills/big/SKILL.md","description":"user big"},)"
      R"({"name":"deploy","scope":"project","path_rel":".agents/team-skills/deploy/SKILL.md","description":"team","origin":"team"},)"
      R"({"name":"review","scope":"project","path_rel":".agents/skills/review/SKILL.md","description":"project review"}])");
  EXPECT_EQ(r["warnings"].dump(), "[]");
  EXPECT_TRUE(r["error"].is_null());
}

TEST_P(RulesAndSkills, ReadOneSkill) {
  // The canary stands in both the front matter and the body, so redaction is checked for the
  // description and the content separately.
  skill(home / ".claude/skills", "review",
        "---\ndescription: uses " + fx.canary() + "\n---\nbody " + fx.canary());
  const auto node = node_with(std::nullopt);
  const auto r = read_node_skill(node, home.native(), "review");
  EXPECT_EQ(
      r["skill"].dump(),
      R"({"name":"review","scope":"user","path_rel":"~/.claude/skills/review/SKILL.md","description":"uses [REDACTED]","content":"---\ndescription: uses [REDACTED]\n---\nbody [REDACTED]"})");
  // Covers a name reserved by the file system, a separator, and a length one over the limit of 64.
  for (const std::string& bad : std::vector<std::string>{"..", "a/b", std::string(65, 'a')}) {
    EXPECT_EQ(read_node_skill(node, home.native(), bad)["error"], "技能名称格式不合法，已拒绝读取");
  }
  EXPECT_EQ(read_node_skill(node, home.native(), "absent")["error"],
            "未在节点受控技能目录中找到该技能，请刷新技能列表后重试");
  // A linked skill folder or SKILL.md is not read.
  std::filesystem::create_directories(fx.w() / ".agents/skills");
  // The target is readable under its own name, as shown above, so the null comes from the link.
  fx.symlink(home / ".claude/skills/review", ".agents/skills/linked");
  EXPECT_TRUE(read_node_skill(node, home.native(), "linked")["skill"].is_null());
}

TEST_P(RulesAndSkills, CrowdedRootLooksAtTwoHundredEntries) {
  // Without a home just the project roots are scanned, so the 200 come from this one root. The
  // names are not checked, because directory order decides which are seen.
  for (int i = 0; i < 250; ++i) skill(fx.w() / ".agents/skills", fmt::format("s{:03}", i), "x");
  const auto r = list_node_skills(node_with(std::nullopt), std::nullopt);
  EXPECT_EQ(r["skills"].size(), 200u);
}

TEST(SkillDescription, FrontMatter) {
  // The cases cover a byte order mark with CR LF, a key after the closing fence, text without a
  // fence, a fence without a line feed, a last line without one, a lone quote that is kept, and a
  // 300-character value cut to 240.
  const std::pair<std::string, std::string> cases[] = {
      {"\xEF\xBB\xBF---\r\nname: x\r\ndescription: \"quoted text\"\r\n---\r\n", "quoted text"},
      {"---\n---\ndescription: after\n", ""},
      {"no front matter\ndescription: x\n", ""},
      {"---", ""},
      {"--- \ndescription: 'single'", "single"},
      {"---\ndescription: \"\n", "\""},
      {"---\ndescription: " + std::string(300, 'd') + "\n---\n", std::string(240, 'd')},
  };
  for (const auto& [text, expected] : cases) {
    SCOPED_TRACE(text.substr(0, 40));
    EXPECT_EQ(skill_description_from_front_matter(text), expected);
  }
}

INSTANTIATE_TEST_SUITE_P(Backends, RulesAndSkills,
                         ::testing::Values(BeneathBackend::openat2, BeneathBackend::segment_walk),
                         testing::backend_name);

}  // namespace
}  // namespace ravo::local_node_fs
