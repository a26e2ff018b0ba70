/*
 * Feeds small texts to the line parser and compares times, levels, texts and keys with values
 * worked out by hand. Most cases use a fresh carry, so nothing leaks from one to the next; the
 * carry test reuses one on purpose. Expected times are written as midnight of the file's date plus
 * milliseconds, which holds because the fixture fixes the time zone.
 */
#include "node_logs/node_log_line.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>

namespace ravo::node_logs {
namespace {

// Times below are read in UTC unless a case says otherwise.
class NodeLogLineTest : public ::testing::Test {
 protected:
  // The parser reads header times as local time, so the zone must be set before any line is
  // parsed; tzset makes the C library take up the new value.
  void SetUp() override {
    ::setenv("TZ", "UTC", 1);
    ::tzset();
  }
};

struct Expected {
  std::optional<std::int64_t> ts;
  std::optional<std::string> level;
  std::string text;
  std::string key;
};

// The size check leaves this helper at once on a mismatch, so the loop cannot index past the
// shorter list. The calling test itself goes on.
void expect_lines(const ParsedLogChunk& chunk, const std::vector<Expected>& want) {
  ASSERT_EQ(chunk.lines.size(), want.size());
  for (std::size_t i = 0; i < want.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(chunk.lines[i].ts, want[i].ts);
    EXPECT_EQ(chunk.lines[i].level, want[i].level);
    EXPECT_EQ(chunk.lines[i].text, want[i].text);
    EXPECT_EQ(chunk.lines[i].key, want[i].key);
  }
}

constexpr std::int64_t kJan31 = 1738281600000;  // 2025-01-31T00:00Z

TEST_F(NodeLogLineTest, SplitsAndKeys) {
  struct Row {
    const char* name;
    std::string text;
    std::uint64_t base;
    std::vector<std::pair<std::string, std::string>> text_and_key;
  };
  // In the first row "a\n" fills bytes 100 and 101, the empty line's newline is 102 and "b" starts
  // at 103. In the third, "a\r\r\n" is 4 bytes long, so "b" starts at 7 + 4 = 11.
  const std::vector<Row> rows = {
      {"empty line between",
       "a\n\nb",
       100,
       {{"a", "x.log:100"}, {"", "x.log:102"}, {"b", "x.log:103"}}},
      {"crlf counts both bytes", "one\r\ntwo\n", 0, {{"one", "x.log:0"}, {"two", "x.log:5"}}},
      {"any mix of line ends", "a\r\r\nb\r", 7, {{"a", "x.log:7"}, {"b", "x.log:11"}}},
      {"no piece after the final newline", "a\n", 0, {{"a", "x.log:0"}}},
      {"nothing at all", "", 5, {}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    LogLineCarry carry;
    const auto chunk = parse_node_log_chunk("x.log", row.text, row.base, false, carry);
    // Nothing is skipped here, so parsing starts at the base itself, even for an empty text.
    EXPECT_EQ(chunk.start_offset, row.base);
    ASSERT_EQ(chunk.lines.size(), row.text_and_key.size());
    for (std::size_t i = 0; i < chunk.lines.size(); ++i) {
      EXPECT_EQ(chunk.lines[i].text, row.text_and_key[i].first);
      EXPECT_EQ(chunk.lines[i].key, row.text_and_key[i].second);
    }
  }
}

TEST_F(NodeLogLineTest, MidLineChunkDropsItsFirstPiece) {
  LogLineCarry carry;
  auto chunk = parse_node_log_chunk("2025-01-31.log", "fourteen bytes\nnext\n", 1000, true, carry);
  // "fourteen bytes" and its newline make 15 bytes, and 1000 + 15 is where "next" begins.
  EXPECT_EQ(chunk.start_offset, 1015u);
  expect_lines(chunk, {{std::nullopt, std::nullopt, "next", "2025-01-31.log:1015"}});

  chunk = parse_node_log_chunk("2025-01-31.log", "no newline at all", 1000, true, carry);
  // All 17 bytes belong to the cut line, so the offset moves to the end of the chunk and the carry
  // is still empty.
  EXPECT_EQ(chunk.start_offset, 1017u);
  EXPECT_TRUE(chunk.lines.empty());
}

TEST_F(NodeLogLineTest, HeadersSetTimeAndLevelForTheLinesAfterThem) {
  struct Row {
    const char* name;
    const char* file;
    std::string text;
    std::vector<Expected> want;
  };
  const std::string a = "2025-01-31.log";
  // 08:00:01 is 8 * 3600 + 1 = 28801 seconds, hence 28801000 ms after midnight. The first header
  // line is 23 bytes plus its newline, so its continuation has key 24. A bracketed line that is no
  // header still comes out as an ordinary line, with nulls here because no header came before it.
  const std::vector<Row> rows = {
      {"header then continuation",
       "2025-01-31.log",
       "[08:00:01] [INFO] start\n  at frame\n",
       {{kJan31 + 28801000, "info", "[08:00:01] [INFO] start", a + ":0"},
        {kJan31 + 28801000, "info", "  at frame", a + ":24"}}},
      {"padded level word",
       "2025-01-31.log",
       "[08:00:00] [WARN ] w\n",
       {{kJan31 + 28800000, "warn", "[08:00:00] [WARN ] w", a + ":0"}}},
      {"no-break space pads too",
       "2025-01-31.log",
       "[08:00:00] [WARN\xC2\xA0] w\n",
       {{kJan31 + 28800000, "warn", "[08:00:00] [WARN\xC2\xA0] w", a + ":0"}}},
      {"impossible hour: no time, level kept",
       "2025-01-31.log",
       "[24:00:00] [INFO] late\nafter\n",
       {{std::nullopt, "info", "[24:00:00] [INFO] late", a + ":0"},
        {std::nullopt, "info", "after", a + ":23"}}},
      {"lower-case level is no header",
       "2025-01-31.log",
       "[08:00:00] [info] x\n",
       {{std::nullopt, std::nullopt, "[08:00:00] [info] x", a + ":0"}}},
      {"short time is no header",
       "2025-01-31.log",
       "[8:00:00] [INFO] x\n",
       {{std::nullopt, std::nullopt, "[8:00:00] [INFO] x", a + ":0"}}},
      {"no space between the brackets",
       "2025-01-31.log",
       "[08:00:00][INFO] x\n",
       {{std::nullopt, std::nullopt, "[08:00:00][INFO] x", a + ":0"}}},
      {"impossible date: every ts null",
       "2025-02-30.log",
       "[08:00:00] [ERROR] e\n",
       {{std::nullopt, "error", "[08:00:00] [ERROR] e", "2025-02-30.log:0"}}},
      {"start-up log has no date",
       "start-1.log",
       "[08:00:00] [DEBUG] d\n",
       {{std::nullopt, "debug", "[08:00:00] [DEBUG] d", "start-1.log:0"}}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    // A new carry for each row keeps one row's time and level out of the next.
    LogLineCarry carry;
    expect_lines(parse_node_log_chunk(row.file, row.text, 0, false, carry), row.want);
  }
}

// The header pattern accepts these digits, so the level changes to "error", but they do not
// convert to numbers and the time of 01:00:00 stays.
TEST_F(NodeLogLineTest, OtherScriptDigitsSetTheLevelButKeepTheCarriedTime) {
  const std::string a = "2025-01-31.log";
  LogLineCarry carry;
  // "[٠٨:٠٠:٠٠] [ERROR]" in Arabic-Indic digits.
  const std::string arabic = "[\xD9\xA0\xD9\xA8:\xD9\xA0\xD9\xA0:\xD9\xA0\xD9\xA0] [ERROR] e";
  const auto chunk =
      parse_node_log_chunk(a, "[01:00:00] [INFO] i\n" + arabic + "\n", 0, false, carry);
  // The first line takes 19 bytes and a newline, which puts the second at 20; both share 3600000
  // ms, one hour after midnight.
  expect_lines(chunk, {{kJan31 + 3600000, "info", "[01:00:00] [INFO] i", a + ":0"},
                       {kJan31 + 3600000, "error", arabic, a + ":20"}});
  // A daily name in other digits is no date.
  LogLineCarry other;
  const std::string name = "\xD9\xA2\xD9\xA0\xD9\xA2\xD9\xA5-\xD9\xA0\xD9\xA1-\xD9\xA3\xD9\xA1.log";
  EXPECT_FALSE(daily_log_file_date(name).has_value());
  // The header's own time is readable, but without a date from the name it cannot become a
  // timestamp.
  EXPECT_EQ(parse_node_log_chunk(name, "[01:00:00] [INFO] i\n", 0, false, other).lines[0].ts,
            std::nullopt);
}

TEST_F(NodeLogLineTest, CarryCrossesChunksAndResets) {
  const std::string a = "2025-01-31.log";
  LogLineCarry carry;
  // This chunk is exactly 20 bytes long, which is why the next one is given base 20.
  parse_node_log_chunk(a, "[00:00:02] [WARN] w\n", 0, false, carry);
  EXPECT_EQ(carry.ts, kJan31 + 2000);
  EXPECT_EQ(carry.level, "warn");
  const auto next = parse_node_log_chunk(a, "continued\n", 20, false, carry);
  expect_lines(next, {{kJan31 + 2000, "warn", "continued", a + ":20"}});
  // The same bytes with an empty carry get neither time nor level: what the line inherits comes
  // from the carry alone.
  LogLineCarry fresh;
  expect_lines(parse_node_log_chunk(a, "continued\n", 20, false, fresh),
               {{std::nullopt, std::nullopt, "continued", a + ":20"}});
}

// Comparing the dumped text also pins the order of the keys, which a sorted JSON object would
// change to key, level, text, ts.
TEST_F(NodeLogLineTest, LineJsonWritesNullsInKeyOrder) {
  EXPECT_EQ(node_log_line_json({std::nullopt, std::nullopt, "t", "a.log:0"}).dump(),
            R"({"ts":null,"level":null,"text":"t","key":"a.log:0"})");
  EXPECT_EQ(node_log_line_json({5, "info", "t", "a.log:9"}).dump(),
            R"({"ts":5,"level":"info","text":"t","key":"a.log:9"})");
}

TEST(NodeLogLineKey, InvalidUtf8ShiftsLaterKeysByTheDecodedBytes) {
  // The reader decodes first; each replaced byte becomes three bytes.
  LogLineCarry carry;
  // The parser counts the bytes it is handed: "a", three replacement bytes and the newline make 5.
  const std::string decoded = "a\xEF\xBF\xBD\nb\n";  // "a\xFF\nb\n" after replacement
  const auto chunk = parse_node_log_chunk("x.log", decoded, 0, false, carry);
  ASSERT_EQ(chunk.lines.size(), 2u);
  EXPECT_EQ(chunk.lines[1].key, "x.log:5");  // 3 in the file, 5 decoded
}

}  // namespace
}  // namespace ravo::node_logs
