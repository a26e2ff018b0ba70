// A thread swaps names (directory or file against a link) thousands of
// times while reads, listings and staging run: no answer may carry outside
// bytes and nothing may be created outside the working directory.
#include "local_node_fs/browser.h"
#include "local_node_fs/file_commands.h"
#include "local_node_fs/hostile_workdir_for_tests.h"
#include "local_node_fs/rules_skills.h"
#include "local_node_fs/staging.h"

#include "common/base64.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <linux/fs.h>
#include <stdio.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <thread>

namespace ravo::local_node_fs {
namespace {

using testing::FakeServices;
using testing::HostileWorkdir;
using Clock = std::chrono::steady_clock;

constexpr std::uint64_t kSwaps = 10000;

// Exchanges two names of one folder atomically, as fast as it can.
class SwapRacer {
 public:
  SwapRacer(const std::filesystem::path& parent, std::string a, std::string b)
      : a_(std::move(a)), b_(std::move(b)) {
    dir_ = ::open(parent.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    thread_ = std::thread([this] {
      while (!stop_.load(std::memory_order_relaxed)) {
        if (::renameat2(dir_, a_.c_str(), dir_, b_.c_str(), RENAME_EXCHANGE) == 0) {
          swaps_.fetch_add(1, std::memory_order_relaxed);
        }
      }
    });
  }
  ~SwapRacer() { stop(); }

  std::uint64_t swaps() const { return swaps_.load(std::memory_order_relaxed); }
  // Stops the thread and puts the names back.
  void stop() {
    if (!thread_.joinable()) return;
    stop_ = true;
    thread_.join();
    if (swaps() % 2 == 1) ::renameat2(dir_, a_.c_str(), dir_, b_.c_str(), RENAME_EXCHANGE);
    ::close(dir_);
  }

 private:
  int dir_ = -1;
  std::string a_, b_;
  std::atomic<bool> stop_{false};
  std::atomic<std::uint64_t> swaps_{0};
  std::thread thread_;
};

// Runs `op` until the racer has swapped enough times and both a success and
// a refusal were seen; `op` answers whether it succeeded.
struct RaceTally {
  int successes = 0;
  int refusals = 0;
};
RaceTally race(SwapRacer& racer, const std::function<bool()>& op) {
  RaceTally tally;
  const auto deadline = Clock::now() + std::chrono::seconds(10);
  while (Clock::now() < deadline &&
         (racer.swaps() < kSwaps || tally.successes == 0 || tally.refusals == 0)) {
    (op() ? tally.successes : tally.refusals)++;
  }
  racer.stop();
  return tally;
}

class SwapRace : public testing::PerBackend {
 protected:
  void SetUp() override {
    PerBackend::SetUp();
    ASSERT_TRUE(fx.ok());
  }

  // Binary read and preview of d/f.txt; every answer is the inside bytes
  // or a refusal.
  void read_and_preview(SwapRacer& racer) {
    FakeServices fake;
    const auto node = fx.node();
    bool preview = false;
    const auto tally = race(racer, [&] {
      preview = !preview;
      const auto started = Clock::now();
      bool ok;
      if (preview) {
        const auto r = read_node_text_file(node, "d/f.txt");
        const std::string text = r.dump();
        EXPECT_FALSE(fx.leaks(text)) << text;
        ok = r["file"].is_object() && r["file"]["kind"] == "text";
        if (ok) {
          EXPECT_EQ(r["file"]["content"], "INSIDE");
        }
      } else {
        const auto r = read_node_binary_worker(node, "d/f.txt", kBinaryReadCap, fake.services);
        ok = r.ok;
        if (ok) {
          EXPECT_EQ(base64_decode(*r.bytes_base64).value_or(""), "INSIDE");
        }
        EXPECT_FALSE(fx.leaks(write_local_node_binary_result(r).dump()));
      }
      // Never blocked on what was swapped in (a FIFO would block for good).
      EXPECT_LT(Clock::now() - started, std::chrono::seconds(5));
      return ok;
    });
    EXPECT_GT(tally.successes, 0);
    EXPECT_GT(tally.refusals, 0);
    EXPECT_TRUE(fx.new_outside().empty());
  }

  HostileWorkdir fx;
};

TEST_P(SwapRace, DirectoryAgainstLinkOut) {
  fx.write("d/f.txt", "INSIDE");
  HostileWorkdir::write_abs(fx.x() / "f.txt", fx.canary());
  fx.remember_outside();
  fx.symlink(fx.x(), "d_link");
  SwapRacer racer(fx.w(), "d", "d_link");
  read_and_preview(racer);
}

TEST_P(SwapRace, FileAgainstLinkOut) {
  fx.write("d/f.txt", "INSIDE");
  fx.symlink(fx.x() / "canary.txt", "d/f_link");
  SwapRacer racer(fx.w() / "d", "f.txt", "f_link");
  read_and_preview(racer);
}

TEST_P(SwapRace, FileAgainstHardLinkOut) {
  fx.write("d/f.txt", "INSIDE");
  fx.hard_link(fx.x() / "canary.txt", "d/f_hard");
  SwapRacer racer(fx.w() / "d", "f.txt", "f_hard");
  read_and_preview(racer);
}

TEST_P(SwapRace, FileAgainstFifoNeverBlocks) {
  fx.write("d/f.txt", "INSIDE");
  fx.fifo("d/f_fifo");
  SwapRacer racer(fx.w() / "d", "f.txt", "f_fifo");
  read_and_preview(racer);
}

TEST_P(SwapRace, ListedDirectoryAgainstLinkOut) {
  fx.write("d/inside-entry", "x");
  fx.symlink(fx.x() / "dir", "d_link");
  SwapRacer racer(fx.w(), "d", "d_link");
  const auto node = fx.node();
  const auto tally = race(racer, [&] {
    const auto r = list_node_dir(node, "d");
    EXPECT_FALSE(fx.leaks(r.dump())) << r.dump();
    return r["listing"].is_object();
  });
  EXPECT_GT(tally.successes, 0);
  EXPECT_GT(tally.refusals, 0);
}

TEST_P(SwapRace, StagingFolderAgainstLinkOut) {
  fx.mkdir(".ravo/local-attachments");
  std::filesystem::create_directories(fx.x() / "la");
  fx.remember_outside();
  fx.symlink(fx.x() / "la", ".ravo/la_link");
  SwapRacer racer(fx.w() / ".ravo", "local-attachments", "la_link");
  FakeServices fake;
  const auto node = fx.node();
  int call = 0;
  const auto tally = race(racer, [&] {
    StageLocalAttachmentRequest req;
    req.node_id = "n1";
    req.file_name = "a.txt";
    if (++call % 2 == 0) {
      req.bytes_base64 = base64_encode("DATA");
    } else {
      req.stage_session_id = "s" + std::to_string(call % 8);
      req.chunk_base64 = base64_encode("CHUNK");
      req.finish = (call % 4 == 1);
    }
    return stage_attachment_worker(node, "scope", req, fake.services).ok;
  });
  EXPECT_GT(tally.successes, 0);
  EXPECT_GT(tally.refusals, 0);
  EXPECT_EQ(fx.new_outside(), std::set<std::string>{});
}

TEST_P(SwapRace, RulesAndSkillsAgainstLinksOut) {
  fx.write("CLAUDE.md", "INSIDE RULES");
  fx.symlink(fx.x() / "canary.txt", "rules_link");
  fx.write(".agents/skills/review/SKILL.md", "---\ndescription: inside\n---\nINSIDE SKILL");
  HostileWorkdir::write_abs(fx.x() / "agents/skills/review/SKILL.md",
                            "---\ndescription: " + fx.canary() + "\n---\n" + fx.canary());
  fx.symlink(fx.x() / "agents", "agents_link");
  auto node = fx.node();
  node.runtime = "claude";
  node.secret_values.clear();  // the canary must not reach an answer even unredacted
  {
    SwapRacer racer(fx.w(), "CLAUDE.md", "rules_link");
    const auto tally = race(racer, [&] {
      const auto r = read_rules_files(node);
      EXPECT_FALSE(fx.leaks(r.dump())) << r.dump();
      return r["error"].is_null() && r["exists"] == true;
    });
    EXPECT_GT(tally.successes, 0);
    EXPECT_GT(tally.refusals, 0);
  }
  SwapRacer racer(fx.w(), ".agents", "agents_link");
  int call = 0;
  const auto tally = race(racer, [&] {
    const auto r = (++call % 2 == 0) ? list_node_skills(node, std::nullopt)
                                     : read_node_skill(node, std::nullopt, "review");
    EXPECT_FALSE(fx.leaks(r.dump())) << r.dump();
    return r.contains("skill") ? r["skill"].is_object() : !r["skills"].empty();
  });
  EXPECT_GT(tally.successes, 0);
  EXPECT_GT(tally.refusals, 0);
}

INSTANTIATE_TEST_SUITE_P(Backends, SwapRace,
                         ::testing::Values(BeneathBackend::openat2, BeneathBackend::segment_walk),
                         testing::backend_name);

}  // namespace
}  // namespace ravo::local_node_fs
