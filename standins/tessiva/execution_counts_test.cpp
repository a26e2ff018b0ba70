/*
 * Builds a small fixed task list and checks how execution_counts sorts it into executing, queued
 * and waiting, then checks which reads a body stored in ServedExecution answers. Times hang on the
 * constant kNow, passed in as the current time, so the results do not depend on the clock.
 */
#include "execution_counts.h"

#include "route_helpers.h"

#include <gtest/gtest.h>

namespace tessiva {
namespace {

constexpr int64_t kNow = 1'773'100'000'000;  // 2026-03-10
const std::string kRecent = iso_time(kNow - 3'600'000);
// One hour past the 24-hour window, so a row created then drops out whatever its status.
const std::string kOld = iso_time(kNow - 25 * 3'600'000LL);

// Fields in `extra` replace the defaults, which is how one row gets kOld as its created_at.
Json task(const char* to, const char* status, Json extra = Json::object()) {
  Json row{{"to_name", to}, {"status", status}, {"created_at", kRecent}};
  row.update(extra);
  return row;
}

TEST(ExecutionCounts, SortsOpenTasksOfTheLastDayPerNode) {
  Json tasks = Json::array({
      task("ada", "running"),
      task("ada", "delivered", {{"consumed_at", kRecent}}),
      task("ada", "acked", {{"stage", "thinking"}}),
      task("ada", "delivered"),
      task("ada", "queued"),
      task("ada", "pending", {{"to_node_id", "n2"}}),
      task("ada", "replied"),
      task("ada", "queued", {{"created_at", kOld}}),
      task("bob", "queued"),
  });
  struct Case {
    const char* what;
    std::optional<std::string> target;
    int executing, queued, waiting;
    std::size_t nodes;
  };
  // For ada, running, consumed and acked make 3 executing, queued and pending make 2 queued, and
  // the unconsumed delivery is the 1 waiting. The whole network has 3 nodes because bob's row
  // without a node id is not merged with ada's.
  const Case cases[] = {
      {"one agent, two of its nodes", "ada", 3, 2, 1, 2},
      {"the whole network", std::nullopt, 3, 3, 1, 3},
      {"an agent without tasks", "eve", 0, 0, 0, 0},
  };
  for (const auto& c : cases) {
    Json counts = execution_counts(tasks, "net", c.target, kNow);
    EXPECT_EQ(counts["version"], 1) << c.what;
    EXPECT_EQ(counts["target"], c.target ? Json(*c.target) : Json(nullptr)) << c.what;
    EXPECT_EQ(counts["executing"], c.executing) << c.what;
    EXPECT_EQ(counts["queued"], c.queued) << c.what;
    EXPECT_EQ(counts["waiting"], c.waiting) << c.what;
    EXPECT_EQ(counts["nodes"].size(), c.nodes) << c.what;
  }
  Json ada = execution_counts(tasks, "net", "ada", kNow)["nodes"];
  EXPECT_EQ(ada[0]["node_id"], nullptr);
  EXPECT_EQ(ada[1]["node_id"], "n2");
  EXPECT_EQ(ada[1]["queued"], 1);
}

TEST(ExecutionCounts, ServesATestBodyForItsTargetUntilCleared) {
  ServedExecution served;
  Json odd{{"version", 1}, {"executing", 9}};
  served.set("net", std::string("ada"), odd);
  EXPECT_EQ(served.get("net", std::string("ada")), odd);
  EXPECT_EQ(served.get("net", std::string("bob")), std::nullopt);
  EXPECT_EQ(served.get("other", std::string("ada")), std::nullopt);
  served.set("net", std::nullopt, odd);
  EXPECT_EQ(served.get("net", std::nullopt), odd);
  served.set("net", std::nullopt, nullptr);
  EXPECT_EQ(served.get("net", std::nullopt), std::nullopt);
}

}  // namespace
}  // namespace tessiva
