// The board statistics: local days in the caller's zone, completion-time
// fallbacks reported as approximate, the period from `from`, and the tag
// snapshot of the unarchived rows.
#include "testing/routes_fixture.h"

namespace tessiva {
namespace {

using nlohmann::json;
using testing::Reply;
using testing::Routes;

class RequirementStats : public Routes {
 protected:
  RequirementStats() { extra_env_ = {{"TESSIVA_STANDIN_STATS_NOW", "2026-03-18T02:00:00Z"}}; }
  std::string create(const json& fields, const json& times) {
    json body = fields;
    body["network_id"] = network_;
    auto reply = post("/api/requirements", user_, body);
    EXPECT_EQ(reply.status, 200) << reply.body;
    std::string id = reply.value["requirement"]["id"];
    auto merged = post("/api/standin/requirements/" + id, user_, times);
    EXPECT_EQ(merged.status, 200) << merged.body;
    return id;
  }
  Reply stats(const std::string& query) {
    return get("/api/requirements/stats?network_id=" + network_ + "&" + query, user_);
  }
};

TEST_F(RequirementStats, CountsLocalDaysWithFallbacksAndThePeriod) {
  const json alice{{"kind", "user"}, {"id", "u-a"}};
  // 17 March 20:00 UTC is 18 March in Shanghai; the zone-less time is UTC.
  create({{"name", "late"}, {"column", "done"}, {"tags", {"ops"}}},
         {{"createdAt", "2026-03-10T00:00:00Z"},
          {"completedAt", "2026-03-17 20:00:00"},
          {"completed_by", alice}});
  // No completion time: the last change, approximate.
  create({{"name", "guessed"}, {"column", "done"}},
         {{"createdAt", "2026-03-16T01:00:00Z"}, {"updatedAt", "2026-03-16T03:00:00Z"}});
  create({{"name", "open"}, {"column", "doing"}, {"tags", {"ops", "ui"}}},
         {{"createdAt", "2026-03-17T01:00:00Z"}});

  auto all = stats("tz=Asia/Shanghai&days=7&recent=5");
  ASSERT_EQ(all.status, 200) << all.body;
  const json& daily = all.value["daily"];
  ASSERT_EQ(daily.size(), 7u);
  EXPECT_EQ(daily[6], (json{{"date", "2026-03-18"}, {"n", 1}}));
  EXPECT_EQ(daily[4], (json{{"date", "2026-03-16"}, {"n", 1}}));
  EXPECT_EQ(all.value["totals"]["done"], 2);
  EXPECT_EQ(all.value["totals"]["done_approx"], 1);
  EXPECT_EQ(all.value["totals"]["doing"], 1);
  EXPECT_EQ(all.value["recent"][0]["name"], "late");
  EXPECT_EQ(all.value["recent"][0]["completed_at_approx"], false);
  // The guessed one is credited to its last editor; the spark ends today.
  ASSERT_EQ(all.value["by_completer"].size(), 2u);
  for (auto& c : all.value["by_completer"]) {
    EXPECT_EQ(c["spark"].size(), 14u);
    EXPECT_EQ(c["spark"][c["id"] == "u-a" ? 13 : 11], 1) << c.dump();
  }
  EXPECT_EQ(all.value["unattributed"], 0);

  // In UTC the late one falls on the 17th.
  auto utc = stats("tz=UTC&days=7");
  EXPECT_EQ(utc.value["daily"][6]["n"], 0);
  EXPECT_EQ(utc.value["daily"][5]["n"], 1);

  // From Tuesday: one created (the open one), one done.
  auto period = stats("tz=Asia/Shanghai&from=2026-03-16T16:00:00Z");
  EXPECT_EQ(period.value["totals"]["done"], 1);
  EXPECT_EQ(period.value["totals"]["created"], 1);
  EXPECT_EQ(period.value["totals"]["created_done"], 0);

  const json& tags = all.value["tag_status"];
  EXPECT_EQ(tags["visible"], 3);
  EXPECT_EQ(tags["totals"]["done"], 2);
  bool saw_ops = false;
  for (auto& row : tags["rows"]) {
    if (row["tag"] == "ops") {
      saw_ops = true;
      EXPECT_EQ(row["done"], 1);
      EXPECT_EQ(row["doing"], 1);
    }
  }
  EXPECT_TRUE(saw_ops);
}

TEST_F(RequirementStats, RefusesAnUnknownZoneAndBadCounts) {
  EXPECT_EQ(stats("tz=Mars/Olympus").status, 400);
  EXPECT_EQ(stats("tz=UTC&days=0").status, 400);
  EXPECT_EQ(stats("tz=UTC&from=yesterday").status, 400);
  EXPECT_EQ(get("/api/requirements/stats?network_id=" + other_network_ + "&tz=UTC", user_).status,
            403);
}

}  // namespace
}  // namespace tessiva
