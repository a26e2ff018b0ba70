/*
 * Checks the log filter in three steps: how request values become a filter, how a filter judges a
 * line, and how text is lowered. The matching test gets its filters from build_log_filter, so its
 * rows also depend on the cleaning done there.
 */
#include "node_logs/log_filter.h"

#include <gtest/gtest.h>

namespace ravo::node_logs {
namespace {

// Each row gives the four request values, then the limit, level, grep and time expected in the
// filter. An empty pair of braces means absent on both sides.
TEST(BuildLogFilter, RequestValuesToFilter) {
  struct Row {
    const char* name;
    std::optional<std::uint64_t> lines;
    std::optional<std::string> level;
    std::optional<std::string> grep;
    std::optional<std::int64_t> since_ts;
    std::size_t limit;
    std::optional<std::string> want_level;
    std::optional<std::string> want_grep;
    std::optional<std::int64_t> want_since;
  };
  // The two-byte characters at the end tell a limit in characters from one in bytes: 201
  // characters take 203 bytes, and the cut must keep 200 characters in 201 bytes.
  const std::string long_grep = std::string(199, 'x') + "\xC3\xA9\xC3\xA9";  // 201 characters
  // The blank grep row ends in U+3000, an ideographic space, so trimming has to know more than
  // ASCII blanks.
  const std::vector<Row> rows = {
      {"defaults", {}, {}, {}, {}, 500, {}, {}, {}},
      {"lines 0 means 500", 0, {}, {}, {}, 500, {}, {}, {}},
      {"lines capped", 50000, {}, {}, {}, 20000, {}, {}, {}},
      {"lines kept", 7, {}, {}, {}, 7, {}, {}, {}},
      {"debug is no level filter", {}, "debug", {}, {}, 500, {}, {}, {}},
      {"level is case-sensitive", {}, "WARN", {}, {}, 500, {}, {}, {}},
      {"level is not trimmed", {}, " warn", {}, {}, 500, {}, {}, {}},
      {"warn kept", {}, "warn", {}, {}, 500, "warn", {}, {}},
      {"blank grep is none", {}, {}, " \t\xE3\x80\x80", {}, 500, {}, {}, {}},
      {"grep trimmed, case kept", {}, {}, "  Boot Done ", {}, 500, {}, "Boot Done", {}},
      {"grep cut to 200 characters",
       {},
       {},
       long_grep,
       {},
       500,
       {},
       std::string(199, 'x') + "\xC3\xA9",
       {}},
      {"since 0 is none", {}, {}, {}, 0, 500, {}, {}, {}},
      {"negative since is none", {}, {}, {}, -5, 500, {}, {}, {}},
      {"since kept", {}, {}, {}, 17, 500, {}, {}, 17},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    const LogFilter f = build_log_filter(row.lines, row.level, row.grep, row.since_ts);
    EXPECT_EQ(f.limit, row.limit);
    EXPECT_EQ(f.level, row.want_level);
    // The grep is compared in its original case; only grep_lower is folded, and the matching test
    // below covers that.
    EXPECT_EQ(f.grep, row.want_grep);
    EXPECT_EQ(f.since_ts, row.want_since);
  }
}

// Lines are written as time, level, text and key. The key plays no part in matching, so it is the
// same in every row.
TEST(LogLineMatchesFilter, EachTestInTurn) {
  struct Row {
    const char* name;
    LogFilter filter;
    NodeLogLine line;
    bool want;
  };
  const auto filter = [](std::optional<std::string> level, std::optional<std::string> grep,
                         std::optional<std::int64_t> since) {
    // The page limit is left at its default because matching a single line never reads it.
    return build_log_filter(std::nullopt, level, grep, since);
  };
  const std::vector<Row> rows = {
      {"no filter", filter({}, {}, {}), {{}, {}, "x", "k"}, true},
      {"level needs a level", filter("info", {}, {}), {{}, {}, "x", "k"}, false},
      {"level equal", filter("info", {}, {}), {{}, "info", "x", "k"}, true},
      {"level differs", filter("info", {}, {}), {{}, "warn", "x", "k"}, false},
      {"since needs a time", filter({}, {}, 10), {{}, {}, "x", "k"}, false},
      {"since equal passes", filter({}, {}, 10), {10, {}, "x", "k"}, true},
      {"older fails", filter({}, {}, 10), {9, {}, "x", "k"}, false},
      {"grep in capitals finds lower case",
       filter({}, "BOOT", {}),
       {{}, {}, "boot done", "k"},
       true},
      {"grep missing", filter({}, "boot", {}), {{}, {}, "start", "k"}, false},
      // Root-locale lowering: "İ" becomes "i̇", which "istanbul" does not hold.
      {"dotted capital I", filter({}, "\xC4\xB0stanbul", {}), {{}, {}, "istanbul", "k"}, false},
      {"dotted capital I matches itself",
       filter({}, "\xC4\xB0STANBUL", {}),
       {{}, {}, "\xC4\xB0stanbul", "k"},
       true},
      // Full, context-sensitive mapping: a final sigma lowers to "ς".
      {"final sigma",
       filter({}, "\xCE\xA3\xCE\x9F\xCE\xA3", {}),
       {{}, {}, "\xCF\x83\xCE\xBF\xCF\x82", "k"},
       true},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    // This call runs the level and time tests before the text test, so a row meant for one of them
    // leaves the other filter values unset.
    EXPECT_EQ(log_line_matches_filter(row.filter, row.line), row.want);
  }
}

TEST(UnicodeLower, RootLocaleFullMapping) {
  EXPECT_EQ(unicode_lower("\xC4\xB0STANBUL"), "i\xCC\x87stanbul");  // 10 bytes
  EXPECT_EQ(unicode_lower("ABC"), "abc");
  EXPECT_EQ(unicode_lower(""), "");
}

}  // namespace
}  // namespace ravo::node_logs
