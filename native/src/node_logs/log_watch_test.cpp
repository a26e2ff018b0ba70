/*
 * Starts real follower threads on real inotify watchers over a temporary logs directory and checks
 * the events they send. An append wakes the watcher, its channel wakes the follower, and the
 * follower's pass reads, filters and emits into a capturing emitter, on which the tests wait with
 * a time limit. Because all this runs on other threads, many tests append a marker line or wait
 * for an ended flag before they count events. The followers point into the fixture, so each one
 * must have ended before the fixture goes away. Two tests at the end use the directory watcher
 * alone.
 */
#include "node_logs/start_log_watch.h"

#include "node_logs/log_fixtures_for_tests.h"
#include "node_logs/log_watch_follower.h"
#include "node_logs/node_logs_event.h"

#include <gtest/gtest.h>

#include <stdexcept>

namespace ravo::node_logs {
namespace {

using nlohmann::json;
using testing::CapturingEmitter;
using testing::LogDir;
using testing::wait_until;

constexpr const char* kToday = "2025-01-31.log";

// The texts of a lines event, in order.
std::vector<std::string> texts(const json& event) {
  std::vector<std::string> out;
  // Looking up a key in a json value that is no object would throw; an empty list makes the
  // caller's comparison fail instead.
  if (!event.is_object()) return out;
  for (const json& line : event["lines"]) out.push_back(line["text"].get<std::string>());
  return out;
}

// Gives each test its own registry, emitter and logs directory, so that a poisoned or full
// registry does not reach the next test.
class LogWatch : public ::testing::Test {
 protected:
  void SetUp() override {
    ::setenv("TZ", "UTC", 1);
    ::tzset();
    services.registry = &registry;
    services.emitter = &events;
    services.watchers = make_inotify_dir_watcher;
    // A fixed clock lets a test compare the whole raw event, now_ts included.
    services.now_ms = [] { return std::int64_t{42}; };
    services.on_follower = [this](const std::string& id, std::shared_ptr<std::atomic<bool>> flag) {
      // A second start under the same id overwrites the first flag here, so a test that needs the
      // earlier one must copy it beforehand.
      ended[id] = std::move(flag);
    };
  }
  // Followers hold plain pointers to the registry and the emitter, so they have to leave their
  // loops before those members are destroyed. All watches are stopped before the first wait, which
  // lets the threads end side by side.
  void TearDown() override {
    for (const auto& [id, flag] : ended) registry.remove(id);
    for (const auto& [id, flag] : ended) {
      // The init capture is needed because C++17 lambdas cannot capture a structured binding by
      // its name.
      EXPECT_TRUE(wait_until([&flag = flag] { return flag->load(); })) << id;
    }
  }

  Result<WatchStarted> start(const std::string& id = "w1",
                             LogFilter filter = build_log_filter(20000, {}, {}, {})) {
    return start_log_watch(services, id, dir.info(), std::move(filter));
  }
  // The first lines event holding a line with `text`, from event `from` on.
  json lines_with(const std::string& text, std::size_t from = 0) {
    return events.wait_for(
        [&](const json& e) {
          // Error events have no "lines" and must be passed over before the loop looks at that
          // key.
          if (e.value("kind", "") != "lines") return false;
          for (const json& line : e["lines"]) {
            if (line["text"] == text) return true;
          }
          return false;
        },
        std::chrono::seconds(5), from);
  }
  bool ended_flag(const std::string& id) {
    return wait_until([&] { return ended.at(id)->load(); });
  }

  LogDir dir;
  CapturingEmitter events;
  LogWatchRegistry registry;
  WatchServices services;
  std::map<std::string, std::shared_ptr<std::atomic<bool>>> ended;
};

TEST_F(LogWatch, AppendedLinesArriveAndPartialLinesWaitForTheirNewline) {
  dir.write(kToday, "old\n");
  const auto started = start();
  ASSERT_TRUE(started.ok()) << started.error();
  EXPECT_EQ(started->files, std::vector<std::string>{kToday});

  // Reading starts at offset 4, behind "old". The pass consumes up to the last newline, so the
  // cursor stops at 12, and "par" stays unread until its newline comes; the joined line then has
  // key 12.
  dir.append(kToday, "one\ntwo\npar");
  const json first = lines_with("two");
  ASSERT_TRUE(first.is_object());
  // Comparing the raw text fixes the order of the fields as well as their values.
  EXPECT_EQ(events.events().front().raw,
            R"({"kind":"lines","watch_id":"w1","files":["2025-01-31.log"],"lines":[)"
            R"({"ts":null,"level":null,"text":"one","key":"2025-01-31.log:4"},)"
            R"({"ts":null,"level":null,"text":"two","key":"2025-01-31.log:8"}],"now_ts":42})");
  dir.append(kToday, "tial\n");
  const json second = lines_with("partial");
  EXPECT_EQ(texts(second), std::vector<std::string>{"partial"});
  EXPECT_EQ(second["lines"][0]["key"], "2025-01-31.log:12");
  EXPECT_TRUE(events.all_targets());
}

TEST_F(LogWatch, BurstOfAppendsGivesOneEvent) {
  dir.write(kToday, "");
  ASSERT_TRUE(start().ok());
  const auto begun = std::chrono::steady_clock::now();
  for (int i = 0; i < 100; ++i) dir.append(kToday, "line " + std::to_string(i) + "\n");
  const auto took = std::chrono::steady_clock::now() - begun;
  ASSERT_TRUE(lines_with("line 99").is_object());
  // Passes run one after another on one thread. Once the marker has arrived, everything sent for
  // the burst has been captured and the count is final.
  dir.append(kToday, "marker\n");
  ASSERT_TRUE(lines_with("marker").is_object());
  std::size_t sent = 0;
  for (const testing::CapturedEvent& e : events.events()) sent += texts(e.payload).size();
  EXPECT_EQ(sent, 101u);  // every line once
  // Coalescing covers bursts inside the settle window; a machine too busy to
  // write 100 lines in 15 ms cannot show it.
  if (took < std::chrono::milliseconds(15)) {
    ASSERT_EQ(events.size(), 2u);
    EXPECT_EQ(texts(events.events()[0].payload).size(), 100u);
  }
}

TEST_F(LogWatch, HeaderTimeAndLevelCarryAcrossPasses) {
  dir.write(kToday, "");
  ASSERT_TRUE(start().ok());
  dir.append(kToday, "[10:00:00] [ERROR] failed\n");
  // Waiting here puts the next append into a later pass, so its level and time can only come from
  // the carry kept in the file's cursor.
  const json first = lines_with("[10:00:00] [ERROR] failed");
  dir.append(kToday, "  at frame 1\n");
  const json second = lines_with("  at frame 1");
  ASSERT_TRUE(second.is_object());
  EXPECT_EQ(second["lines"][0]["level"], "error");
  EXPECT_EQ(second["lines"][0]["ts"], first["lines"][0]["ts"]);
  // The date comes from the file name and the time from the header: midnight UTC of 2025-01-31 is
  // 1738281600 seconds, plus 36000 for ten hours, in milliseconds.
  EXPECT_EQ(second["lines"][0]["ts"], 1738317600000);
}

TEST_F(LogWatch, FilteredPassesSendNothing) {
  dir.write(kToday, "");
  ASSERT_TRUE(start("w1", build_log_filter(20000, std::string("warn"), {}, {})).ok());
  dir.append(kToday, "[10:00:00] [INFO] quiet\n");
  // The condition never holds, so this is a plain 60 ms pause. It gives the INFO line a pass of
  // its own; otherwise both lines could share one pass, and a single event would prove nothing.
  ASSERT_TRUE(wait_until([&] { return false; }, std::chrono::milliseconds(60)) == false);
  dir.append(kToday, "[10:00:01] [WARN] loud\n");
  ASSERT_TRUE(lines_with("[10:00:01] [WARN] loud").is_object());
  EXPECT_EQ(events.size(), 1u);
}

TEST_F(LogWatch, TruncatedFileIsReadAgainFromItsStart) {
  dir.write(kToday, "a long first line\n");
  ASSERT_TRUE(start().ok());
  // The cursor stood at 18. Even if the follower sees only the final state, the size of 6 is below
  // that, which resets the cursor to 0.
  dir.truncate(kToday, 0);
  dir.append(kToday, "fresh\n");
  const json event = lines_with("fresh");
  ASSERT_TRUE(event.is_object());
  EXPECT_EQ(event["lines"].back()["key"], "2025-01-31.log:0");
}

TEST_F(LogWatch, NewDailyFileIsReadFromItsBeginning) {
  dir.write("2025-01-30.log", "yesterday\n");
  ASSERT_TRUE(start().ok());
  // A file that appears after the start has no cursor yet, so it gets a new one at offset 0, while
  // the lines already present in yesterday's file are not sent.
  dir.write("2025-01-31.log", "today\n");
  const json event = lines_with("today");
  ASSERT_TRUE(event.is_object());
  EXPECT_EQ(event["files"], json::array({"2025-01-30.log", "2025-01-31.log"}));
  EXPECT_EQ(event["lines"][0]["key"], "2025-01-31.log:0");
  // A third day pushes the first out of the two newest.
  dir.write("2025-02-01.log", "tomorrow\n");
  EXPECT_EQ(lines_with("tomorrow")["files"], json::array({"2025-01-31.log", "2025-02-01.log"}));
}

TEST_F(LogWatch, RemovedAndRecreatedLogsDirectoryIsWatchedAgain) {
  dir.write(kToday, "x\n");
  ASSERT_TRUE(start().ok());
  // inotify watches the directory itself, not its path, so the old watch does not carry over to a
  // new directory of the same name; it has to be attached again.
  dir.remove_logs_dir();
  dir.recreate_logs_dir();
  dir.write("2025-02-01.log", "after\n");
  EXPECT_TRUE(lines_with("after").is_object());
  dir.append("2025-02-01.log", "again\n");  // the new directory itself is watched
  EXPECT_TRUE(lines_with("again").is_object());
}

TEST_F(LogWatch, NodeWithoutLogsDirectoryIsFollowedOnceItExists) {
  LogDir bare(false);
  const auto started =
      start_log_watch(services, "bare", bare.info(), build_log_filter(20000, {}, {}, {}));
  ASSERT_TRUE(started.ok()) << started.error();
  EXPECT_TRUE(started->files.empty());
  bare.recreate_logs_dir();
  bare.write(kToday, "first\nsecond\n");  // written before the directory is attached
  // The pass that first finds the directory also lists its files and reads them from offset 0, so
  // lines written before the directory was watched are not lost.
  const json event = lines_with("second");
  ASSERT_TRUE(event.is_object());
  EXPECT_EQ(texts(event).front(), "first");
  // inotify does not report changes inside subdirectories, so this append is noticed through the
  // watch that attach_dir added.
  bare.append(kToday, "third\n");
  EXPECT_TRUE(lines_with("third").is_object());
}

TEST_F(LogWatch, LineOverTwoMebibytesIsCutAndTheLinesAfterItArrive) {
  dir.write(kToday, "");
  ASSERT_TRUE(start().ok());
  dir.append(kToday, std::string(3 * 1024 * 1024, 'x') + "\nnext\n");
  // Waits for any lines event, because the text is cut and cannot be looked up by its full
  // content.
  const json cut = events.wait_for([](const json& e) { return e.value("kind", "") == "lines"; });
  ASSERT_TRUE(cut.is_object());
  const std::string long_text = cut["lines"][0]["text"];
  EXPECT_EQ(long_text, std::string(4000, 'x') + " \xE2\x80\xA6(\xE6\x88\xAA\xE6\x96\xAD)");
  EXPECT_EQ(cut["lines"][0]["key"], "2025-01-31.log:0");
  // One pass reads at most 2 MiB of a file, so the remaining 1 MiB and "next" may have to wait for
  // another change, which this append supplies.
  dir.append(kToday, "after\n");
  ASSERT_TRUE(lines_with("after").is_object());
  std::vector<std::string> all;
  for (const testing::CapturedEvent& e : events.events()) {
    for (const std::string& t : texts(e.payload)) all.push_back(t);
  }
  // The exact list also shows that the skipped rest of the long line was not sent as a line of its
  // own.
  EXPECT_EQ(all, (std::vector<std::string>{long_text, "next", "after"}));
}

TEST_F(LogWatch, StopEndsTheFollowerAndLaterAppendsSendNothing) {
  dir.write(kToday, "");
  ASSERT_TRUE(start().ok());
  registry.remove("w1");
  // Only after the follower has ended is it certain that no pass is still running that could pick
  // up the late append.
  EXPECT_TRUE(ended_flag("w1"));
  dir.append(kToday, "late\n");
  registry.remove("w1");  // twice, and unknown names, are no-ops
  registry.remove("never-started");
  EXPECT_EQ(events.size(), 0u);
}

TEST_F(LogWatch, SameNameReplacesTheFirstWatch) {
  dir.write(kToday, "");
  ASSERT_TRUE(start("same").ok());
  // Copied now, because the next start replaces the map's entry for this id.
  auto first = ended.at("same");
  ASSERT_TRUE(start("same").ok());
  EXPECT_TRUE(wait_until([&] { return first->load(); }));
  EXPECT_EQ(registry.size(), 1u);
  dir.append(kToday, "once\n");
  ASSERT_TRUE(lines_with("once").is_object());
  dir.append(kToday, "marker\n");
  ASSERT_TRUE(lines_with("marker").is_object());
  // If the first follower were still alive, each append would be sent twice, giving four events.
  EXPECT_EQ(events.size(), 2u);  // one follower, one event per pass
}

TEST_F(LogWatch, NinthWatchEvictsTheOldest) {
  dir.write(kToday, "");
  for (int i = 0; i < 9; ++i) ASSERT_TRUE(start("w" + std::to_string(i)).ok());
  // Serials grow with each insert, so the ninth start finds eight entries and stops the one with
  // the smallest serial, w0.
  EXPECT_TRUE(ended_flag("w0"));
  EXPECT_EQ(registry.size(), 8u);
  EXPECT_FALSE(registry.contains("w0"));
  EXPECT_TRUE(registry.contains("w8"));
  for (int i = 1; i < 9; ++i) EXPECT_FALSE(ended.at("w" + std::to_string(i))->load());
}

TEST_F(LogWatch, StartErrorsAreSentAsEventsFirst) {
  // One failing start. The rows share the fixture and run in order, and what arrange changes stays
  // changed: the last row has to put the real watcher factory back before it makes the thread
  // fail.
  struct Row {
    const char* name;
    std::string watch_id;
    std::function<void()> arrange;
    std::string error;
  };
  const std::vector<Row> rows = {
      {"empty id", "", [] {}, "invalid watch_id"},
      {"161 bytes", std::string(161, 'i'), [] {}, "invalid watch_id"},
      {"watcher fails", "wf",
       [this] {
         services.watchers = [](const auto&, const auto&, const auto&) -> Result<MadeDirWatcher> {
           return Error("inotify_add_watch: No space left on device (fs.inotify.max_user_watches)");
         };
       },
       "failed to watch log directory: inotify_add_watch: No space left on device "
       "(fs.inotify.max_user_watches)"},
      {"thread cannot start", "wt",
       [this] {
         services.watchers = make_inotify_dir_watcher;
         services.fail_thread_start_for_testing = true;
       },
       "failed to watch log directory: thread: Resource temporarily unavailable"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    const std::size_t before = events.size();
    row.arrange();
    const auto started = start(row.watch_id);
    ASSERT_TRUE(started.is_error());
    EXPECT_EQ(started.error(), row.error);
    ASSERT_EQ(events.size(), before + 1);
    EXPECT_EQ(events.events().back().name, "local-node-logs-event");
    EXPECT_EQ(events.events().back().payload,
              json({{"kind", "error"}, {"watch_id", row.watch_id}, {"error", row.error}}));
    // The parsed comparison above ignores the order of the fields; this one compares the bytes
    // that were sent.
    EXPECT_EQ(events.events().back().raw, node_logs_error_payload(row.watch_id, row.error));
    // Also holds for the thread failure: a watch whose follower never ran must not keep a place in
    // the registry.
    EXPECT_EQ(registry.size(), 0u);
  }
  services.fail_thread_start_for_testing = false;
  // 160 bytes is the longest id accepted; the row with 161 is refused.
  EXPECT_TRUE(start(std::string(160, 'i')).ok());
}

TEST_F(LogWatch, PoisonedRegistryRefusesStartsAndIgnoresStops) {
  dir.write(kToday, "");
  ASSERT_TRUE(start("kept").ok());
  try {
    auto locked = registry.mutex_for_testing().lock();
    // Leaving the block by an exception while the lock is held is what marks the mutex as
    // poisoned.
    throw std::runtime_error("poison");
  } catch (const std::runtime_error&) {
  }
  const auto started = start("w2");
  ASSERT_TRUE(started.is_error());
  EXPECT_EQ(started.error(), "watch registry poisoned");
  EXPECT_EQ(events.events().back().payload["error"], "watch registry poisoned");
  registry.remove("kept");  // silently skipped
  // remove returned early, so neither the stop flag nor the watcher was touched and the follower
  // goes on running.
  EXPECT_FALSE(ended.at("kept")->load());
  // TearDown needs a working registry: with the poison left in place its remove would do nothing,
  // and the wait for this follower would fail.
  registry.mutex_for_testing().clear_poison();
}

TEST_F(LogWatch, PoisonedStateEndsTheFollower) {
  dir.write(kToday, "");
  bool thrown = false;
  services.inside_pass_for_testing = [&thrown] {
    if (!thrown) {
      thrown = true;
      throw std::runtime_error("inside a pass");
    }
  };
  // The thrown exception poisons the state lock and is caught in the thread body, which goes on
  // waiting. The second append wakes it, it finds the lock poisoned before it reaches the hook,
  // and it ends without sending anything.
  ASSERT_TRUE(start().ok());
  dir.append(kToday, "one\n");
  ASSERT_TRUE(wait_until([&] { return thrown; }));
  std::this_thread::sleep_for(std::chrono::milliseconds(60));  // let the failed pass finish
  dir.append(kToday, "two\n");
  EXPECT_TRUE(ended_flag("w1"));
  EXPECT_EQ(events.size(), 0u);
}

TEST(DirWatcher, ErrorTexts) {
  testing::LogDir dir;
  auto missing = make_inotify_dir_watcher(dir.logs() / "missing", dir.node_dir(), dir.logs());
  ASSERT_TRUE(missing.is_error());
  EXPECT_EQ(missing.error(), "inotify_add_watch: No such file or directory");
  // The link is refused although its target is a directory that could be watched.
  std::filesystem::create_directory_symlink(dir.logs(), dir.node_dir() / "link");
  auto link = make_inotify_dir_watcher(dir.node_dir() / "link", dir.node_dir(), dir.logs());
  ASSERT_TRUE(link.is_error());
  EXPECT_EQ(link.error(), "inotify_add_watch: Not a directory");
  // For this error the system's text is followed by the name of the kernel limit that was reached.
  EXPECT_EQ(watcher_error_text("inotify_init1", EMFILE),
            "inotify_init1: Too many open files (fs.inotify.max_user_instances)");
}

TEST(DirWatcher, DroppingTheWatcherClosesTheChannel) {
  testing::LogDir dir;
  auto made = make_inotify_dir_watcher(dir.logs(), dir.node_dir(), dir.logs());
  ASSERT_TRUE(made.ok());
  MadeDirWatcher channel = made.release_value();
  EXPECT_EQ(channel.receiver.try_recv(), WatchMessage::empty);
  // The delay lets recv block first, so the test shows that dropping the watcher wakes a receiver
  // that is already waiting.
  std::thread dropper([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    channel.watcher = DirWatcher();
  });
  EXPECT_EQ(channel.receiver.recv(), WatchMessage::closed);
  // Must come before the end of the scope: destroying a thread that is still joinable ends the
  // program.
  dropper.join();
}

}  // namespace
}  // namespace ravo::node_logs
