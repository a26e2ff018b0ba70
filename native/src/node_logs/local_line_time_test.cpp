#include "node_logs/local_line_time.h"

#include "node_logs/node_log_line.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>

namespace ravo::node_logs {
namespace {

// localtime_r keeps the old zone until tzset(). CTest runs every case in a
// process of its own, so setting TZ races with no other thread.
void use_zone(const char* tz) {
  ::setenv("TZ", tz, 1);
  ::tzset();
}

std::optional<std::int64_t> header_ts(const char* file, const std::string& hms) {
  LogLineCarry carry;
  const auto chunk = parse_node_log_chunk(file, "[" + hms + "] [INFO] x\n", 0, false, carry);
  return chunk.lines.at(0).ts;
}

TEST(LocalLineTime, CandidateDaysAroundTheFileDate) {
  struct Row {
    const char* tz;
    const char* file;
    const char* hms;
    std::optional<std::int64_t> want;
  };
  const Row rows[] = {
      {"<+08>-8", "2025-01-01.log", "07:30:00", 1735774200000},  // 01-01T23:30Z, the day after
      {"<-05>5", "2025-01-01.log", "20:00:00", 1735693200000},   // 01-01T01:00Z, the day before
      {"UTC", "2025-01-01.log", "07:30:00", 1735716600000},
      {"", "2025-01-01.log", "07:30:00", 1735716600000},  // empty TZ reads as UTC
      {"Nowhere/Unknown", "2025-01-01.log", "07:30:00", 1735716600000},
      // 02:30 does not exist on 03-09; the day before is the fallback.
      {"EST5EDT,M3.2.0,M11.1.0", "2025-03-09.log", "02:30:00", 1741419000000},
      // 01:30 happens twice on 11-02; the earlier instant wins.
      {"EST5EDT,M3.2.0,M11.1.0", "2025-11-02.log", "01:30:00", 1762061400000},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(std::string(row.tz) + " " + row.file + " " + row.hms);
    use_zone(row.tz);
    EXPECT_EQ(header_ts(row.file, row.hms), row.want);
  }
}

TEST(LocalLineTime, GapHasNoInstant) {
  use_zone("EST5EDT,M3.2.0,M11.1.0");
  // 2025-03-09T02:30 as a wall time.
  EXPECT_FALSE(earliest_local_instant(1741487400).has_value());
  // 2025-11-02T01:30 happens at 05:30Z and 06:30Z.
  EXPECT_EQ(earliest_local_instant(1762047000), 1762061400);
}

TEST(LocalLineTime, RunsOfOneSecondGiveTheSameInstant) {
  use_zone("<+08>-8");
  LogLineCarry carry;
  const auto chunk = parse_node_log_chunk(
      "2025-01-01.log", "[07:30:00] [INFO] a\n[07:30:00] [INFO] b\n[07:30:01] [INFO] c\n", 0, false,
      carry);
  ASSERT_EQ(chunk.lines.size(), 3u);
  EXPECT_EQ(chunk.lines[0].ts, 1735774200000);
  EXPECT_EQ(chunk.lines[1].ts, 1735774200000);
  EXPECT_EQ(chunk.lines[2].ts, 1735774201000);
}

}  // namespace
}  // namespace ravo::node_logs
