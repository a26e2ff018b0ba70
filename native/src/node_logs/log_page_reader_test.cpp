/*
 * Runs read_log_page over log files written to a temporary directory and checks the lines, keys,
 * flags and cursors of the pages it returns. The broad tests write pseudo-random logs, follow
 * next_cursor back to the start and require the joined pages to equal one plain forward parse of
 * the same files. The narrow ones use small or regular files whose byte offsets can be worked out
 * by hand. A key is the file name, a colon and the offset of the line's start, so comparing keys
 * also catches lines that are lost, repeated or shifted.
 */
#include "node_logs/log_page_reader.h"

#include "local_node/redact_secrets.h"
#include "node_logs/log_fixtures_for_tests.h"
#include "node_logs/node_log_files.h"
#include "testing/temp_dir.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <random>

namespace ravo::node_logs {
namespace {

using testing::LogDir;
using KeyText = std::pair<std::string, std::string>;

// Equal sequences, reported by the first difference (the texts are long).
::testing::AssertionResult same_lines(const std::vector<KeyText>& got,
                                      const std::vector<KeyText>& want) {
  for (std::size_t i = 0; i < std::min(got.size(), want.size()); ++i) {
    if (got[i] != want[i]) {
      return ::testing::AssertionFailure()
             << "line " << i << ": got key " << got[i].first << " (text of " << got[i].second.size()
             << " bytes), want key " << want[i].first << " (" << want[i].second.size() << " bytes)";
    }
  }
  // Reached only when the shared part agrees, so a difference in length means that one sequence
  // simply ends early.
  if (got.size() != want.size()) {
    return ::testing::AssertionFailure() << "got " << got.size() << " lines, want " << want.size();
  }
  return ::testing::AssertionSuccess();
}

class LogPageReader : public ::testing::Test {
 protected:
  // Header times are read in the local time zone, so it is pinned here; tzset makes the C library
  // take up the changed variable.
  void SetUp() override {
    ::setenv("TZ", "UTC", 1);
    ::tzset();
  }
  LogPage page(const LogFilter& filter, std::optional<std::uint64_t> cursor = std::nullopt,
               const std::vector<std::string>& secrets = {}) {
    return read_log_page(info.logs_dir, info.root, secrets, filter, cursor);
  }
  // Sets the number of lines per page and leaves the other three conditions empty, so every line
  // matches.
  static LogFilter limit(std::uint64_t n) { return build_log_filter(n, {}, {}, {}); }

  // Every (key, text) of the listed files, oldest first, parsed forwards.
  std::vector<KeyText> forward(const LogFilter& filter = limit(1)) {
    // The reference result. The filter only decides whether a line matches; its line count plays
    // no part, which is why limit(1) as the default still returns whole files. Each file gets a
    // new carry, so no level or time passes from one file into the next.
    std::vector<KeyText> out;
    for (const std::string& name : list_node_log_files(info.logs_dir, info.root, 14)) {
      LogLineCarry carry;
      const std::string text = ravo::testing::read_file(dir.path(name));
      for (NodeLogLine& line : parse_node_log_chunk(name, text, 0, false, carry).lines) {
        // Redaction changes text even without secret values, as it cuts long lines. Without this
        // step the long random lines would differ from those of a page.
        line.text = local_node::redact_secrets(line.text, {});
        if (log_line_matches_filter(filter, line)) out.emplace_back(line.key, line.text);
      }
    }
    return out;
  }
  // Follows next_cursor to the start, joining the pages oldest first.
  std::vector<KeyText> all_pages(const LogFilter& filter) {
    std::vector<std::vector<KeyText>> pages;
    std::optional<std::uint64_t> cursor;
    // The guard and the second cursor check below both keep a reader that stands still from
    // looping forever: the EXPECT lines record a failure but do not leave the loop.
    for (int guard = 0; guard < 100000; ++guard) {
      const LogPage p = page(filter, cursor);
      std::vector<KeyText> lines;
      for (const NodeLogLine& line : p.lines) lines.emplace_back(line.key, line.text);
      pages.push_back(std::move(lines));
      if (!p.has_more) break;
      EXPECT_TRUE(p.next_cursor.has_value());
      EXPECT_TRUE(!cursor || *p.next_cursor < *cursor) << "the cursor must move back";
      if (!p.next_cursor || (cursor && *p.next_cursor >= *cursor)) break;
      cursor = p.next_cursor;
    }
    std::vector<KeyText> out;
    // Pages were collected newest first while the lines inside each are oldest first, so only the
    // order of the pages is reversed.
    for (auto it = pages.rbegin(); it != pages.rend(); ++it)
      out.insert(out.end(), it->begin(), it->end());
    return out;
  }

  // Lines of random length (up to about 200 KiB, never over 256 KiB), most
  // with a header, some with a header of every level.
  static std::string random_log(std::mt19937& rng, std::size_t bytes, bool every_line_has_header) {
    static const char* levels[] = {"DEBUG", "INFO", "WARN", "ERROR"};
    std::string out;
    int second = 0;
    while (out.size() < bytes) {
      const unsigned pick = rng() % 100;
      // About 70 in 100 bodies have 10 to 199 bytes, 29 have 200 to 8199 and one has 60000 to
      // 199999. The longest, with its 19-byte header, stays below the chunk size, since a line
      // longer than a chunk would be skipped by the reader but not by the forward parse.
      const std::size_t body = pick < 70   ? 10 + rng() % 190
                               : pick < 99 ? 200 + rng() % 8000
                                           : 60000 + rng() % 140000;
      // Without the flag about one line in ten gets no header and takes its level from the line
      // before it.
      if (every_line_has_header || rng() % 10 != 0) {
        char header[40];
        std::snprintf(header, sizeof header, "[%02d:%02d:%02d] [%s] ", (second / 3600) % 24,
                      (second / 60) % 60, second % 60, levels[rng() % 4]);
        out += header;
        ++second;
      }
      out.append(body, static_cast<char>('a' + rng() % 26));
      // About one line in twenty ends in two bytes, so offsets that assume a single newline byte
      // would drift.
      out += (rng() % 20 == 0) ? "\r\n" : "\n";
    }
    return out;
  }

  // Must stay declared before info, whose initializer calls dir.info().
  LogDir dir;
  local_node::LocalNodeInfo info = dir.info();
};

// The three files hold over 3.1 MB, more than one page may read, so pages can end at the budget as
// well as at 500 lines, and reading has to cross from file to file. The fixed seed gives the same
// logs on every run.
TEST_F(LogPageReader, PagesTogetherEqualTheForwardParse) {
  std::mt19937 rng(7);
  dir.write("2025-01-29.log", random_log(rng, 1100000, false));
  dir.write("2025-01-30.log", random_log(rng, 900000, false));
  dir.write("2025-01-31.log", random_log(rng, 1100000, false));
  const auto want = forward();
  ASSERT_GT(want.size(), 500u);
  EXPECT_TRUE(same_lines(all_pages(limit(500)), want));
}

TEST_F(LogPageReader, SmallPagesTogetherEqualTheForwardParse) {
  std::mt19937 rng(11);
  dir.write("2025-01-30.log", random_log(rng, 300000, false));
  dir.write("2025-01-31.log", random_log(rng, 400000, false));
  const auto want = forward();
  // With one line per page, every line start in both files serves as a cursor once, including
  // those at the joint of the files.
  for (std::uint64_t lines : {1, 7}) {
    SCOPED_TRACE(lines);
    EXPECT_TRUE(same_lines(all_pages(limit(lines)), want));
  }
}

TEST_F(LogPageReader, LevelFilteredPagesEqualTheFilteredForwardParse) {
  std::mt19937 rng(3);
  // Every line needs its own header here. A chunk that starts among continuation lines does not
  // know their level, while the forward parse does, so the two results would rightly differ.
  dir.write("2025-01-30.log", random_log(rng, 700000, true));
  dir.write("2025-01-31.log", random_log(rng, 900000, true));
  const LogFilter warn = build_log_filter(50, std::string("warn"), {}, {});
  const auto want = forward(warn);
  ASSERT_GT(want.size(), 50u);
  EXPECT_TRUE(same_lines(all_pages(warn), want));
}

TEST_F(LogPageReader, CursorPicksTheFileThatHoldsIt) {
  // 100 + 50 bytes: positions 1..100 belong to the first file, 101..150 to the second.
  std::string first, second;
  for (int i = 0; i < 10; ++i) first += "line-" + std::to_string(i) + "..\n";  // 9 bytes each
  first += "012345678\n";                                                      // 100 bytes
  for (int i = 0; i < 5; ++i) second += "second-" + std::to_string(i) + "\n";  // 9 bytes each
  second += "abcd\n";                                                          // 50 bytes
  ASSERT_EQ(first.size(), 100u);
  ASSERT_EQ(second.size(), 50u);
  dir.write("2025-01-30.log", first);
  dir.write("2025-01-31.log", second);

  // Position 120 is offset 120 - 100 = 20 in the second file. Its lines start at 0, 9, 18, 27 and
  // so on; the one at 18 counts although it runs on past the cursor, because only its start
  // matters.
  LogPage p = page(limit(500), 120);
  ASSERT_EQ(p.lines.size(), 14u);  // 11 of the first file, 3 of the second begin before 20
  EXPECT_EQ(p.lines.front().key, "2025-01-30.log:0");
  EXPECT_EQ(p.lines.back().key, "2025-01-31.log:18");
  EXPECT_FALSE(p.has_more);
  EXPECT_FALSE(p.truncated);
  EXPECT_EQ(p.next_cursor, std::nullopt);

  // At exactly 100 the second file contributes nothing: its first line starts at the cursor, not
  // before it.
  p = page(limit(500), 100);
  ASSERT_EQ(p.lines.size(), 11u);
  EXPECT_EQ(p.lines.back().key, "2025-01-30.log:90");

  p = page(limit(500), 1000);  // beyond the total: from the end
  EXPECT_EQ(p.lines.size(), 17u);
  EXPECT_EQ(p.matched_count, 17u);

  // Zero is a real position, unlike a missing cursor: nothing lies before it, yet the files are
  // still listed.
  p = page(limit(500), 0);
  EXPECT_TRUE(p.lines.empty());
  EXPECT_EQ(p.files, (std::vector<std::string>{"2025-01-30.log", "2025-01-31.log"}));
  EXPECT_EQ(p.next_cursor, std::nullopt);
}

TEST_F(LogPageReader, OverflowingChunkCutsAtTheOldestReturnedLine) {
  std::string text;
  for (int i = 0; i < 4000; ++i) {
    std::string line = "line " + std::to_string(i) + " ";
    line.resize(127, '.');
    text += line + "\n";  // 128 bytes
  }
  dir.write("2025-01-31.log", text);
  const LogPage first = page(limit(500));
  // One 256 KiB chunk: 2048 lines, the first of them cut and dropped.
  EXPECT_EQ(first.matched_count, 2047u);
  ASSERT_EQ(first.lines.size(), 500u);
  EXPECT_TRUE(first.truncated);
  EXPECT_TRUE(first.has_more);
  EXPECT_EQ(first.lines.front().key, "2025-01-31.log:" + std::to_string(3500 * 128));
  // The cursor is the start of the oldest returned line, not of the chunk. The 2047 - 500 = 1547
  // older matches were read but not returned, and the next page must read them again; a cursor at
  // the chunk start would lose them.
  EXPECT_EQ(first.next_cursor, 3500u * 128);
  const LogPage second = page(limit(500), first.next_cursor);
  ASSERT_EQ(second.lines.size(), 500u);
  EXPECT_EQ(second.lines.back().key, "2025-01-31.log:" + std::to_string(3499 * 128));
}

TEST_F(LogPageReader, BudgetEndsThePageWherePagingGoesOn) {
  std::string text;
  for (int i = 0; i < 100000; ++i)
    text += "no match in this line " + std::to_string(i % 10) + "....\n";
  dir.write("2025-01-31.log", text);  // about 2.6 MB
  ASSERT_GT(text.size(), kPageReadBudget);
  // Nothing matches, so the line limit is never reached and only the read budget can end the page.
  const LogPage p = page(build_log_filter(500, {}, std::string("needle"), {}));
  EXPECT_TRUE(p.lines.empty());
  EXPECT_EQ(p.matched_count, 0u);
  EXPECT_TRUE(p.truncated);
  EXPECT_TRUE(p.has_more);
  ASSERT_TRUE(p.next_cursor);
  // Each line has 28 bytes, 2800000 in all, so the page can go back no further than 2800000 -
  // 2097152 = 702848. The budget is eight chunks, which gives the 8 * 28 bytes of slack below.
  EXPECT_GE(*p.next_cursor, text.size() - kPageReadBudget);
  // Each chunk re-reads the cut line at its start: at most one line per chunk.
  EXPECT_LT(*p.next_cursor, text.size() - kPageReadBudget + 8 * 28);
  EXPECT_EQ(text[*p.next_cursor - 1], '\n');  // a line start
}

TEST_F(LogPageReader, LineLongerThanAChunkIsSkippedWhole) {
  // A chunk that ends just after the long line would start inside it and hold no line start at
  // all. The reader still has to move past it and reach "a" at the beginning of the file.
  const std::string text = "a\n" + std::string(300000, 'x') + "\ntail\n";
  dir.write("2025-01-31.log", text);
  const LogPage p = page(limit(500));
  ASSERT_EQ(p.lines.size(), 2u);
  EXPECT_EQ(p.lines[0].text, "a");
  EXPECT_EQ(p.lines[1].text, "tail");
  EXPECT_FALSE(p.has_more);
}

TEST_F(LogPageReader, ReturnedLinesAreRedactedWithAndWithoutGrep) {
  const std::string secret = "s3cr3t-value-123";
  dir.write("2025-01-31.log",
            "[01:00:00] [INFO] token " + secret + " used\n[01:00:01] [INFO] plain\n");
  const std::vector<std::string> secrets = {secret};
  for (const auto& grep : {std::optional<std::string>(), std::optional<std::string>("token")}) {
    SCOPED_TRACE(grep.value_or("(none)"));
    const LogPage p = page(build_log_filter(500, {}, grep, {}), std::nullopt, secrets);
    ASSERT_FALSE(p.lines.empty());
    EXPECT_EQ(p.lines.front().text, "[01:00:00] [INFO] token [REDACTED] used");
  }
  // The grep sees the redacted text.
  EXPECT_TRUE(page(build_log_filter(500, {}, secret, {}), std::nullopt, secrets).lines.empty());
  // The marker is nowhere in the file, so this match can only come from text that was already
  // redacted.
  EXPECT_EQ(page(build_log_filter(500, {}, std::string("REDACTED"), {}), std::nullopt, secrets)
                .lines.size(),
            1u);
}

TEST_F(LogPageReader, ChunkStartLinesWithoutHeaderFailTimeAndLevelFilters) {
  std::string text = "[01:00:00] [WARN] head\n";
  for (int i = 0; i < 3000; ++i) text += std::string(120, 'c') + "\n";  // continuation lines
  dir.write("2025-01-31.log", text);
  // The newest chunk starts among continuation lines: no carried level there.
  const LogPage p = page(build_log_filter(5000, std::string("warn"), {}, {}));
  for (const NodeLogLine& line : p.lines) EXPECT_EQ(line.level, "warn");
  EXPECT_LT(p.lines.size(), 3001u);
}

TEST_F(LogPageReader, UnresolvableFileIsListedButEmpty) {
  dir.write("2025-01-30.log", "old\n");
  ASSERT_EQ(::mkfifo(dir.path("2025-01-31.log").c_str(), 0600), 0);
  // A FIFO is no log file: it is not listed at all.
  EXPECT_EQ(page(limit(10)).files, (std::vector<std::string>{"2025-01-30.log"}));
  // Removed before the write, since opening a FIFO for writing waits until something reads it.
  std::filesystem::remove(dir.path("2025-01-31.log"));
  dir.write("2025-01-31.log", "new\n");
  ::chmod(dir.path("2025-01-31.log").c_str(), 0);  // listed, resolvable, cannot be opened
  const LogPage p = page(limit(10));
  EXPECT_EQ(p.files.size(), 2u);
  // Root can open the file whatever its mode bits say, so the check holds for other users only.
  if (::geteuid() != 0) {
    EXPECT_TRUE(p.lines.empty());  // the page stops at the unreadable newest file
  }
  std::filesystem::remove(dir.path("2025-01-31.log"));
  dir.write("2025-01-31.log", "");
  const LogPage with_empty = page(limit(10));
  // An empty newest file, unlike one that cannot be opened, does not keep the page from going on
  // to the older one.
  ASSERT_EQ(with_empty.lines.size(), 1u);
  EXPECT_EQ(with_empty.lines[0].text, "old");
}

TEST_F(LogPageReader, InvalidUtf8IsReplacedAndShiftsKeys) {
  dir.write("2025-01-31.log", "a\xFF\nb\n");
  const LogPage p = page(limit(10));
  ASSERT_EQ(p.lines.size(), 2u);
  EXPECT_EQ(p.lines[0].text, "a\xEF\xBF\xBD");
  // In the file "b" starts at byte 3. The invalid byte becomes three bytes, so the decoded first
  // line takes 1 + 3 + 1 = 5, and keys count decoded bytes.
  EXPECT_EQ(p.lines[1].key, "2025-01-31.log:5");
}

}  // namespace
}  // namespace ravo::node_logs
