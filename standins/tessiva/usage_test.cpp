// Token usage as the ranking, the agent lists and one node's charts read it.
#include "testing/routes_fixture.h"

namespace tessiva {
namespace {

using nlohmann::json;
using testing::Routes;

// Seeds two nodes whose rows lie 1, 2, 30 and 400 hours back, so that each period tested takes in
// a different set. The expected sums in the tests below are worked out from these rows; changing
// one means recalculating them.
class Usage : public Routes {
 protected:
  void SetUp() override {
    Routes::SetUp();
    // Arguments are node, alias, hours ago, model, then input, output and cached tokens. The first
    // two rows share node and hour but not the model, so they are stored apart and summed on
    // reading.
    json rows = json::array({
        row("n-a", "alpha", 1, "m-1", 100, 50, 10),
        row("n-a", "alpha", 1, "m-2", 5, 5, 0),
        row("n-a", "alpha", 30, "m-1", 1000, 0, 0),
        row("n-b", "beta", 2, "m-1", 7, 3, 0),
        row("n-b", "beta", 400, "m-1", 9000, 0, 0),
    });
    auto seeded =
        post("/api/standin/token-usage", user_, json{{"network_id", network_}, {"rows", rows}});
    ASSERT_EQ(seeded.status, 200) << seeded.body;
  }
  // Turns and cost are the same for each row, so a sum of turns is simply the number of rows
  // behind it.
  static json row(const char* node, const char* alias, int hours_ago, const char* model, int in,
                  int out, int cache) {
    return json{{"node_id", node},
                {"alias", alias},
                {"hours_ago", hours_ago},
                {"model", model},
                {"input_tokens", in},
                {"output_tokens", out},
                {"cache_read_tokens", cache},
                {"turns", 1},
                {"cost_usd", 0.25}};
  }
  // The network id already opens the query string, so further parameters have to start with "&".
  std::string usage(const std::string& query) {
    return "/api/token-usage?network_id=" + network_ + query;
  }
  // Keys the nodes by id so the checks don't depend on their order. A node that is absent reads as
  // null, which fails the comparison with a number.
  static json by_id(const json& nodes) {
    json out = json::object();
    for (const auto& n : nodes) out[n["node_id"].get<std::string>()] = n;
    return out;
  }
};

TEST_F(Usage, SumsEachNodeOverThePeriodAndRefusesOtherPeriods) {
  struct Case {
    const char* since;
    int a_input, b_input;
  };
  // For n-a, 24 hours hold 100 + 5 = 105, and 168 hours add the row of 1000 from 30 hours ago. For
  // n-b the row of 9000 from 400 hours ago counts only in the 720-hour period, giving 7 + 9000 =
  // 9007.
  for (const Case& c : {Case{"24", 105, 7}, Case{"168", 1105, 7}, Case{"720", 1105, 9007}}) {
    auto reply = get(usage(std::string("&since_hours=") + c.since), user_);
    ASSERT_EQ(reply.status, 200) << reply.body;
    EXPECT_EQ(reply.value["since_hours"], std::stoi(c.since));
    EXPECT_EQ(reply.value["network_id"], network_);
    EXPECT_EQ(reply.value["node_id"], "");
    EXPECT_EQ(reply.value["scope"]["level"], "network");
    auto nodes = by_id(reply.value["nodes"]);
    EXPECT_EQ(nodes["n-a"]["input_tokens"], c.a_input) << c.since;
    EXPECT_EQ(nodes["n-b"]["input_tokens"], c.b_input) << c.since;
  }
  auto day = by_id(get(usage("&since_hours=24"), user_).value["nodes"]);
  // The two rows from an hour ago give 50 + 5 output tokens and two turns.
  EXPECT_EQ(day["n-a"]["output_tokens"], 55);
  EXPECT_EQ(day["n-a"]["cache_read_tokens"], 10);
  EXPECT_EQ(day["n-a"]["turns"], 2);
  EXPECT_EQ(day["n-a"]["alias"], "alpha");
  // 25 is a proper number and still refused, so the period has to be one the route knows. The
  // others show that an empty value, a fraction and a sign are refused as well.
  for (const char* bad : {"25", "", "24.0", "-24"}) {
    EXPECT_EQ(get(usage(std::string("&since_hours=") + bad), user_).status, 400) << bad;
  }
  EXPECT_EQ(get(usage("&since_hours=24"), other_user_).status, 403);
}

// Reads one node with the optional parts switched on and checks that they agree with each other on
// the same seeded rows.
TEST_F(Usage, ANodeReadGivesModelsWindowsAndSeries) {
  auto reply = get(
      usage("&since_hours=24&node_id=n-a&include_breakdown=1&include_windows=1&include_series=1"),
      user_);
  ASSERT_EQ(reply.status, 200) << reply.body;
  const json& v = reply.value;
  EXPECT_EQ(v["node_id"], "n-a");
  // The sizes are asserted, not just expected, because the checks below index into these arrays.
  ASSERT_EQ(v["nodes"].size(), 1u);
  ASSERT_EQ(v["by_model"].size(), 2u);
  EXPECT_EQ(v["by_model"][0]["model"], "m-1");
  // The breakdown follows the requested period: m-1 shows 100, without the 1000 from 30 hours ago.
  // The windows beside it keep their own spans, so d7 already has 1105.
  EXPECT_EQ(v["by_model"][0]["input_tokens"], 100);
  EXPECT_EQ(v["nodes"][0]["windows"]["h24"]["input_tokens"], 105);
  EXPECT_EQ(v["nodes"][0]["windows"]["d7"]["input_tokens"], 1105);
  EXPECT_EQ(v["windows"]["d7"]["nodes"][0]["node_id"], "n-a");
  ASSERT_EQ(v["hourly_24h"].size(), 24u);
  ASSERT_EQ(v["daily_30d"].size(), 30u);
  // Oldest first: an hour ago is the second last point, the current hour last.
  EXPECT_EQ(v["hourly_24h"][22]["input_tokens"], 105);
  EXPECT_EQ(v["hourly_24h"][23]["input_tokens"], 0);
  // Days are 24-hour spans back from now: 1 and 30 hours ago are days 0 and 1.
  EXPECT_EQ(v["daily_30d"][29]["input_tokens"], 105);
  // 30 / 24 is 1, so the row of 1000 falls one place before the last of the 30 points.
  EXPECT_EQ(v["daily_30d"][28]["input_tokens"], 1000);
  EXPECT_EQ(v["daily_30d"][29]["active_nodes"], 1);
  // Adding up the days gives all of n-a's input, so no row is lost or counted in two days.
  int64_t days = 0;
  for (const auto& d : v["daily_30d"]) days += d["input_tokens"].get<int64_t>();
  EXPECT_EQ(days, 1105);
}

// The switch travels with an empty list of rows, so it changes the windows setting and leaves the
// seeded usage as it was.
TEST_F(Usage, WindowsCanBeSwitchedOffForTheFallBackRead) {
  ASSERT_EQ(post("/api/standin/token-usage", user_,
                 json{{"network_id", network_}, {"rows", json::array()}, {"windows", false}})
                .status,
            200);
  auto reply = get(usage("&since_hours=24&include_windows=1"), user_).value;
  EXPECT_FALSE(reply.contains("windows"));
  EXPECT_FALSE(reply["nodes"][0].contains("windows"));
  // Turned on again within the same process, which shows that the setting takes effect at once in
  // both directions.
  ASSERT_EQ(post("/api/standin/token-usage", user_,
                 json{{"network_id", network_}, {"rows", json::array()}, {"windows", true}})
                .status,
            200);
  EXPECT_TRUE(get(usage("&since_hours=24&include_windows=1"), user_).value.contains("windows"));
}

// Follows bob from no visible node to one. He is a member throughout, so the network-wide read
// answers 200 and the list is what shrinks.
TEST_F(Usage, AMemberWithoutAllAgentsSeesOnlyGrantedNodes) {
  auto shared = post(
      "/api/standin/networks", user_,
      json{{"network_id", network_},
           {"members", {{{"username", "bob"}, {"role", "member"}, {"agent_access", "none"}}}}});
  ASSERT_EQ(shared.status, 200) << shared.body;
  auto none = get(usage("&since_hours=720"), other_user_);
  ASSERT_EQ(none.status, 200) << none.body;
  // Compares the whole scope object, so an additional field would fail the check too.
  EXPECT_EQ(none.value["scope"], (json{{"level", "scoped"}, {"visible_node_count", 0}}));
  EXPECT_TRUE(none.value["nodes"].empty());
  // The grants route addresses members by user id, which bob's own account read supplies.
  std::string bob = get("/api/auth/me", other_user_).value["user_id"];
  ASSERT_EQ(put("/api/networks/" + network_ + "/members/" + bob + "/agent-grants", user_,
                json{{"agent_access", "granted"},
                     {"grants", {{{"node_id", "n-b"}, {"can_message", false}}}}})
                .status,
            200);
  // The same 720-hour read now returns n-b alone, although n-a has usage in that period as well.
  auto one = get(usage("&since_hours=720&include_series=1"), other_user_).value;
  EXPECT_EQ(one["scope"]["visible_node_count"], 1);
  ASSERT_EQ(one["nodes"].size(), 1u);
  EXPECT_EQ(one["nodes"][0]["node_id"], "n-b");
  // Network-wide series would show the hidden nodes' usage.
  EXPECT_FALSE(one.contains("hourly_24h"));
  // Asking for a hidden node by name is refused outright, while the granted one can be read.
  EXPECT_EQ(get(usage("&since_hours=24&node_id=n-a"), other_user_).status, 403);
  EXPECT_EQ(get(usage("&since_hours=24&node_id=n-b"), other_user_).status, 200);
}

// Each row is wrong in one way: an empty node id, a negative count, a fractional count, and no
// hours_ago. The store would take a missing hours_ago as 0, so this has to be caught by the route.
TEST_F(Usage, TheTestRouteRefusesImpossibleRows) {
  for (const json& bad :
       {json{{"node_id", ""},
             {"model", "m"},
             {"hours_ago", 0},
             {"input_tokens", 1},
             {"output_tokens", 1}},
        json{{"node_id", "n"},
             {"model", "m"},
             {"hours_ago", 0},
             {"input_tokens", -1},
             {"output_tokens", 1}},
        json{{"node_id", "n"},
             {"model", "m"},
             {"hours_ago", 0},
             {"input_tokens", 1.5},
             {"output_tokens", 1}},
        json{{"node_id", "n"}, {"model", "m"}, {"input_tokens", 1}, {"output_tokens", 1}}}) {
    EXPECT_EQ(
        post("/api/standin/token-usage", user_, json{{"network_id", network_}, {"rows", {bad}}})
            .status,
        400)
        << bad.dump();
  }
  // An empty list is accepted from alice in the windows test, so the 403 here is about who is
  // asking and not about the rows.
  EXPECT_EQ(post("/api/standin/token-usage", other_user_,
                 json{{"network_id", network_}, {"rows", json::array()}})
                .status,
            403);
}

}  // namespace
}  // namespace tessiva
