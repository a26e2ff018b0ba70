// The account of a Hub child that ended before it was ready, read from a
// log as the stand-in writes it.
#include <signal.h>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "local_hub/hub_exit_report.h"
#include "testing/temp_dir.h"

namespace ravo::local_hub {
namespace {

// A wait status as waitpid reports it.
int exited(int code) { return (code & 0xff) << 8; }
// The low seven bits hold the signal, and zero there means a normal exit whose code is in the next
// byte: exited(3) is 0x0300, killed(9) is 0x0009.
int killed(int signal) { return signal & 0x7f; }

// Builds a line as describe_hub_exit searches for it. With pid 42 and "error", 43 bytes precede
// the message: 24 of time and 19 of marker.
std::string line(pid_t pid, std::string_view level, std::string_view message) {
  return fmt::format("2030-01-02T03:04:05.678Z tessiva[{}] {} {}\n", pid, level, message);
}

TEST(HubExitReport, TellsHowTheHubEndedAndTheLastErrorItLogged) {
  struct Case {
    const char* what;
    int status;
    std::string log;  // empty: no log file at all
    std::string expected;
  };
  // Process 42 logs two errors between those of 41 and 43, so the first case fails if the pid is
  // ignored or the first error is taken instead of the last. In the third case erase(53) removes
  // just the line break, after 43 bytes of prefix and the 10 of "fatal: cut".
  const Case cases[] = {
      {"the reason of this process", exited(3),
       line(41, "error", "fatal: an earlier run") + line(42, "info", "tessiva 1 starting") +
           line(42, "error", "cannot write the ready file: x") +
           line(42, "error", "fatal: database was written by tessiva 2; refusing to downgrade") +
           line(43, "error", "fatal: a later process"),
       "the Hub exited with status 3: fatal: database was written by tessiva 2; refusing to "
       "downgrade"},
      {"only other processes' errors", exited(4),
       line(41, "error", "fatal: an earlier run") + line(42, "info", "ready on 127.0.0.1:1"),
       "the Hub exited with status 4"},
      {"a last line without its line break", exited(5), line(42, "error", "fatal: cut").erase(53),
       "the Hub exited with status 5: fatal: cut"},
      {"a signal", killed(SIGKILL), line(42, "info", "ready"),
       "the Hub ended with signal: 9 (SIGKILL)"},
      {"no log", exited(1), "", "the Hub exited with status 1"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // A new directory for each case, so that the case without a log does not find the one written
    // before it.
    ravo::testing::TempDir dir;
    const std::string log = dir.str() + "/tessiva.log";
    if (!c.log.empty()) ravo::testing::write_file(log, c.log);
    EXPECT_EQ(describe_hub_exit(42, c.status, log), c.expected);
  }
}

// The filler has the same pid but level "info", 143 bytes a line. The early error thus lies far
// before the last 65,536 bytes and must not be reported, while one added at the end must be.
TEST(HubExitReport, OnlyTheEndOfALongLogIsRead) {
  ravo::testing::TempDir dir;
  const std::string log = dir.str() + "/tessiva.log";
  std::string text = line(42, "error", "fatal: long ago");
  while (text.size() < 200'000) text += line(42, "info", std::string(100, 'x'));
  ravo::testing::write_file(log, text);
  EXPECT_EQ(describe_hub_exit(42, exited(6), log), "the Hub exited with status 6");
  ravo::testing::write_file(log, text + line(42, "error", "fatal: just now"));
  EXPECT_EQ(describe_hub_exit(42, exited(6), log), "the Hub exited with status 6: fatal: just now");
}

}  // namespace
}  // namespace ravo::local_hub
