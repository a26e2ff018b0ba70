// PUT /api/secrets/{key}: the owner stores and replaces a value, which no
// reply carries back; other accounts, malformed names and a value equal to a
// description are refused.
#include "testing/routes_fixture.h"

namespace tessiva {
namespace {

using nlohmann::json;
using testing::Routes;

class VaultWrite : public Routes {
 protected:
  // The network id travels in the query string, so the bodies sent below hold only the value. The
  // key goes into the path as given, without escaping.
  std::string path(const std::string& key) {
    return "/api/secrets/" + key + "?network_id=" + network_;
  }
};

TEST_F(VaultWrite, TheOwnerStoresAndReplacesAValueThatNoReplyCarries) {
  auto created = put(path("OPENAI_API_KEY"), user_, json{{"value", "sk-write-canary-1"}});
  ASSERT_EQ(created.status, 200) << created.body;
  EXPECT_EQ(created.value["created"], true);
  // The second write uses the same key with a new value. A false created and version 2 together
  // show that it replaced the entry and did not add another.
  auto replaced = put(path("OPENAI_API_KEY"), user_, json{{"value", "sk-write-canary-2"}});
  ASSERT_EQ(replaced.status, 200) << replaced.body;
  EXPECT_EQ(replaced.value["created"], false);
  EXPECT_EQ(replaced.value["version"], 2);
  auto listed = get("/api/secrets?network_id=" + network_, user_);
  ASSERT_EQ(listed.status, 200);
  EXPECT_EQ(listed.value["keys"][0]["key"], "OPENAI_API_KEY");
  // Both values begin with sk-write-canary, so one search for that prefix catches the old value as
  // well as the new one, in the listing as in the two write replies.
  for (const auto* reply : {&created, &replaced, &listed}) {
    EXPECT_EQ(reply->body.find("sk-write-canary"), std::string::npos) << reply->body;
  }
}

TEST_F(VaultWrite, Refusals) {
  // This has to come before the table below, because building the table sends its requests and the
  // last case needs shared-words to be stored as a description already.
  ASSERT_EQ(post("/api/standin/vault", user_,
                 json{{"network_id", network_},
                      {"key", "GH_TOKEN"},
                      {"value", "x-1"},
                      {"description", "shared-words"}})
                .status,
            200);
  // Each case carries the reply to its own request. All three PUTs therefore run in order while
  // the array is initialised, and the loop after it only compares results.
  struct Case {
    const char* what;
    int status;
    const char* error;
    testing::Reply reply;
  } cases[] = {
      {"a lower-case name", 400, "invalid_secret_key",
       put(path("gh_token"), user_, json{{"value", "v"}})},
      {"an empty value", 400, "invalid_secret_value",
       put(path("A_KEY"), user_, json{{"value", ""}})},
      {"a value equal to a description", 409, "value_matches_description",
       put(path("A_KEY"), user_, json{{"value", "shared-words"}})},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(c.reply.status, c.status) << c.what << ": " << c.reply.body;
    EXPECT_EQ(c.reply.value.value("error", ""), c.error) << c.what;
  }
  // Another account cannot write into this network.
  EXPECT_GE(put(path("A_KEY"), other_user_, json{{"value", "v"}}).status, 403);
}

}  // namespace
}  // namespace tessiva
