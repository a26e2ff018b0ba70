// The storage settings and the presign of direct uploads: what the Hub
// refuses to store, who may change them, and that no access key comes back.
#include "testing/routes_fixture.h"

namespace tessiva {
namespace {

using nlohmann::json;
using testing::Routes;

// Builds request bodies that are valid as they stand, so each test changes just the field it is
// about.
class Uploads : public Routes {
 protected:
  // Lays over on top of a complete, accepted configuration. A null value removes the key, so
  // {"access_key_secret", null} sends a key id without a secret; a literal null can't be sent this
  // way.
  json settings(const json& over) {
    json body{{"network_id", network_},
              {"enabled", true},
              {"provider", "s3"},
              {"bucket", "ravo-files"},
              {"region", "us-east-1"},
              {"endpoint", "https://store.example"},
              {"max_file_bytes", 10485760},
              {"access_key_id", "AKIAEXAMPLE1234"},
              {"access_key_secret", "secret-value-9"}};
    for (const auto& [key, value] : over.items()) {
      if (value.is_null()) {
        body.erase(key);
      } else {
        body[key] = value;
      }
    }
    return body;
  }
  // The digest is 64 hex digits, the length of a SHA-256, so only size varies between the calls.
  json presign_body(int64_t size) {
    return json{{"name", "a.bin"},
                {"mime", "application/octet-stream"},
                {"size", size},
                {"sha256", std::string(64, 'a')},
                {"network_id", network_}};
  }
};

// Sends one bad field at a time and checks the error name as well as the status, so a case can't
// pass because some other field was refused.
TEST_F(Uploads, RefusesSettingsTheStoreCouldNotBeReachedWithOrThatWouldLeakAKey) {
  struct Case {
    const char* what;
    json over;
    const char* error;
  };
  // The upper bound is tested one byte over: 500 × 1048576 is 524288000, and the case sends
  // 524288001.
  const Case cases[] = {
      {"plain http to another host", {{"endpoint", "http://store.example"}}, "invalid_endpoint"},
      {"user info in the address", {{"endpoint", "https://u:p@store.example"}}, "invalid_endpoint"},
      {"a bucket with two dots", {{"bucket", "a..b"}}, "invalid_bucket"},
      {"an upper-case bucket", {{"bucket", "Files"}}, "invalid_bucket"},
      {"a limit of zero", {{"max_file_bytes", 0}}, "invalid_max_file_bytes"},
      {"a limit above 500 MB", {{"max_file_bytes", 524288001}}, "invalid_max_file_bytes"},
      {"a key id without its secret", {{"access_key_secret", nullptr}}, "access_key_pair_required"},
      {"a key with a blank", {{"access_key_secret", "a b"}}, "invalid_access_key"},
      {"an unknown provider", {{"provider", "ftp"}}, "invalid_provider"},
  };
  for (const auto& c : cases) {
    auto reply = put("/api/storage/config", user_, settings(c.over));
    EXPECT_EQ(reply.status, 400) << c.what << ": " << reply.body;
    EXPECT_EQ(reply.value["error"], c.error) << c.what;
  }
  // Nothing refused was kept.
  auto snapshot = get("/api/storage/config?network_id=" + network_, user_);
  // The cases all use the same network, so this one read after the loop covers them together: a
  // single stored refusal would make it configured.
  EXPECT_EQ(snapshot.value["configured"], false) << snapshot.body;
}

TEST_F(Uploads, LoopbackHttpIsAllowedAndTheKeyIsKeptOnlyAsItsLastFourCharactersHint) {
  // Covers the IPv4, name and IPv6 forms of loopback. Each accepted save replaces the one before,
  // so the checks below see the last.
  for (const char* endpoint :
       {"http://127.0.0.1:9000", "http://localhost:9000", "http://[::1]:9000"}) {
    auto reply = put("/api/storage/config", user_, settings({{"endpoint", endpoint}}));
    EXPECT_EQ(reply.status, 200) << endpoint << ": " << reply.body;
  }
  auto snapshot = get("/api/storage/config?network_id=" + network_, user_);
  // The hint comes from the key id, AKIAEXAMPLE1234, and not from the secret, which ends
  // differently.
  EXPECT_EQ(snapshot.value["key_hint"], "1234");
  // Searches the raw body instead of single fields, so a key would be noticed under whatever name
  // it came back. The next check looks for the front part of the id, which the hint doesn't
  // contain.
  EXPECT_EQ(snapshot.body.find("secret-value-9"), std::string::npos);
  EXPECT_EQ(snapshot.body.find("AKIAEXAMPLE"), std::string::npos);
  // Saved again without keys, the same provider keeps the stored ones.
  auto kept = put("/api/storage/config", user_,
                  settings({{"access_key_id", nullptr}, {"access_key_secret", nullptr}}));
  EXPECT_EQ(kept.status, 200) << kept.body;
  // The unchanged hint shows that the stored pair was kept when the request left both keys out.
  EXPECT_EQ(kept.value["key_hint"], "1234");
  // Another provider needs keys of its own.
  auto other = put(
      "/api/storage/config", user_,
      settings({{"provider", "oss"}, {"access_key_id", nullptr}, {"access_key_secret", nullptr}}));
  EXPECT_EQ(other.value["error"], "access_key_pair_required") << other.body;
}

// Checks writing and presigning separately: bob has no part in alice's network, and the node token
// belongs to it but still may not presign.
TEST_F(Uploads, OnlyTheNetworksOwnerChangesItsStorageAndOnlyItsMembersPresign) {
  auto foreign = put("/api/storage/config", other_user_, settings({}));
  EXPECT_EQ(foreign.status, 403) << foreign.body;
  // Storage is set up before the presign calls because without it they would get 404, and the 403
  // for the wrong caller would not be seen.
  ASSERT_EQ(put("/api/storage/config", user_, settings({})).status, 200);
  auto presign = post("/api/uploads/presign", other_user_, presign_body(10));
  EXPECT_EQ(presign.status, 403) << presign.body;
  auto node = post("/api/uploads/presign", node_token("worker"), presign_body(10));
  EXPECT_EQ(node.status, 403) << node.body;
}

TEST_F(Uploads, PresignNeedsEnabledStorageAndNamesTheLimitOfAFileAboveIt) {
  // Storage that was never set up and storage that is switched off both answer 404.
  auto none = post("/api/uploads/presign", user_, presign_body(10));
  EXPECT_EQ(none.status, 404) << none.body;
  ASSERT_EQ(put("/api/storage/config", user_, settings({{"enabled", false}})).status, 200);
  EXPECT_EQ(post("/api/uploads/presign", user_, presign_body(10)).status, 404);

  ASSERT_EQ(put("/api/storage/config", user_, settings({})).status, 200);
  // The limit is inclusive: a file of exactly 10485760 bytes is accepted, and one byte more gets
  // 413 together with the limit in the reply.
  auto at_limit = post("/api/uploads/presign", user_, presign_body(10485760));
  EXPECT_EQ(at_limit.status, 200) << at_limit.body;
  // rfind with position 0 is a starts-with test: it yields 0 only if the URL begins with the
  // endpoint followed by the bucket. What comes after is left open.
  EXPECT_EQ(at_limit.value["upload"]["url"].get<std::string>().rfind(
                "https://store.example/ravo-files/", 0),
            0u)
      << at_limit.body;
  // The second address is the first with a query added, so both name the same object path.
  EXPECT_EQ(at_limit.value["fallback_upload"]["url"],
            at_limit.value["upload"]["url"].get<std::string>() + "?alt=1");
  // Confirms that the cookie is absent for s3, which gives the check at the end of the test its
  // contrast.
  EXPECT_FALSE(at_limit.value["upload"]["headers"].contains("cookie"));
  auto above = post("/api/uploads/presign", user_, presign_body(10485761));
  EXPECT_EQ(above.status, 413) << above.body;
  EXPECT_EQ(above.value["limit_bytes"], 10485760);

  // The hosting service's uploads carry its cookie.
  ASSERT_EQ(put("/api/storage/config", user_, settings({{"provider", "modelscope"}})).status, 200);
  auto hosted = post("/api/uploads/presign", user_, presign_body(10));
  EXPECT_TRUE(hosted.value["upload"]["headers"].contains("cookie")) << hosted.body;
}

}  // namespace
}  // namespace tessiva
