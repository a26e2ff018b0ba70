// What a sign-in leaves behind and what a user does with it: the client
// label and agent kept per token, the weak-password flag, password changes
// and the signed-in sessions.
#include "testing/routes_fixture.h"

namespace tessiva {
namespace {

using nlohmann::json;
using testing::Reply;
using testing::Routes;

// Helpers that reach the server through its HTTP routes alone, so the tests see what a client
// would see.
class SignIn : public Routes {
 protected:
  // A null label leaves client_label out of the body altogether, and an empty agent adds no
  // User-Agent header. Tests use these defaults to sign in without either.
  Reply login(const std::string& username, const std::string& password,
              const std::string& agent = "", const json& label = nullptr) {
    json body{{"username", username}, {"password", password}};
    if (!label.is_null()) body["client_label"] = label;
    httplib::Headers headers;
    if (!agent.empty()) headers.emplace("User-Agent", agent);
    return send("POST", "/api/auth/login", headers, body.dump());
  }
  Reply del(const std::string& path, const std::string& token) {
    return send("DELETE", path, bearer(token));
  }
  json sessions(const std::string& token) { return get("/api/auth/sessions", token).value; }
  // Looks up one session in the list that the given token sees. If it is not there the result is a
  // JSON null, and reading a field of that yields null again, so a comparison with text fails
  // instead of crashing.
  json session_of(const std::string& token, const std::string& token_id) {
    json listed = sessions(token);
    for (const auto& s : listed["sessions"]) {
      if (s["token_id"] == token_id) return s;
    }
    return nullptr;
  }
  // Finds a token's id by asking with the token itself and taking the entry marked is_current. A
  // token the server refuses lists nothing and gives "".
  std::string token_id_of(const std::string& token) {
    json listed = sessions(token);
    for (const auto& s : listed["sessions"]) {
      if (s["is_current"] == true) return s["token_id"];
    }
    return "";
  }
  Reply change(const std::string& token, const std::string& old_password,
               const std::string& new_password) {
    return post("/api/auth/password", token,
                json{{"old_password", old_password}, {"new_password", new_password}});
  }
};

TEST_F(SignIn, LoginKeepsTheClientLabelAndAgentAndRefusesABadLabel) {
  auto desktop = login("alice", "alice-password", "", "Linux · 0.2.764");
  auto browser = login("alice", "alice-password", "Mozilla/5.0 (Windows NT 10.0) Chrome/120.0");
  auto long_agent = login("alice", "alice-password", std::string(600, 'u'));
  ASSERT_EQ(desktop.status, 200);
  // The id is found with the desktop's own token, but the entry is then read through the
  // browser's. That is why is_current is expected to be false below.
  std::string desktop_id = token_id_of(desktop.value["token"]);
  json listed = session_of(browser.value["token"], desktop_id);
  EXPECT_EQ(listed["client_label"], "Linux · 0.2.764");
  EXPECT_EQ(listed["name"], "user-login");
  EXPECT_FALSE(listed["is_current"]);
  json own = session_of(browser.value["token"], token_id_of(browser.value["token"]));
  EXPECT_EQ(own["user_agent"], "Mozilla/5.0 (Windows NT 10.0) Chrome/120.0");
  // This sign-in sent no label, which is reported as null and not as empty text.
  EXPECT_TRUE(own["client_label"].is_null());
  // An overlong agent does not fail the sign-in: of 600 characters the first 512 are kept.
  EXPECT_EQ(session_of(user_, token_id_of(long_agent.value["token"]))["user_agent"],
            std::string(512, 'u'));

  // Labels are refused where agents are cut: one of 201 characters, one with a tab in it and one
  // that is not text each give a 400.
  for (const json& label : {json(std::string(201, 'x')), json("tab\there"), json(3)}) {
    EXPECT_EQ(login("alice", "alice-password", "", label).status, 400) << label.dump();
  }
}

TEST_F(SignIn, AWeakPasswordAsksForAChangeAtEverySignIn) {
  struct Case {
    std::string name;
    std::string password;
    bool weak;
  };
  // The two fine passwords each differ slightly from the weak password1, one by an added digit and
  // one by a capital letter. The check therefore compares the whole password and minds its case.
  const Case cases[] = {
      {"weak1", "password1", true}, {"weak2", "12345678", true},    {"weak3", "qwerty123", true},
      {"weak4", "11111111", true},  {"fine1", "password12", false}, {"fine2", "Password1", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.password);
    ASSERT_EQ(
        post("/api/auth/register", "", json{{"username", c.name}, {"password", c.password}}).status,
        200);
    // Registration accepts a weak password with a 200; the flag is read from the reply to a
    // separate sign-in.
    auto reply = login(c.name, c.password);
    ASSERT_EQ(reply.status, 200);
    EXPECT_EQ(reply.value["must_change_password"], c.weak);
  }
  EXPECT_EQ(login("alice", "alice-password").value["must_change_password"], false);
}

TEST_F(SignIn, AChangeRefusesWithA400AndNeverSignsOut) {
  struct Case {
    std::string old_password;
    std::string new_password;
    const char* error;
  };
  // Each row is meant to fail for one reason. "password1" has nine characters, so it passes the
  // length check and reaches the one for common passwords. The Chinese one takes 21 bytes in
  // UTF-8, so a length counted in bytes would let it through.
  const Case cases[] = {
      {"wrong-password", "fresh-password", "incorrect current password"},
      {"", "fresh-password", "incorrect current password"},
      {"alice-password", "short", "new password must be at least 8 characters"},
      // Seven characters in more than eight bytes.
      {"alice-password", "密码密码密码密", "new password must be at least 8 characters"},
      {"alice-password", "password1", "new password is too common"},
      {"alice-password", "alice-password", "new password must differ from the current one"},
  };
  // All six attempts use the same token, which the request after the loop then shows to be still
  // valid.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.new_password);
    auto reply = change(user_, c.old_password, c.new_password);
    EXPECT_EQ(reply.status, 400);
    EXPECT_EQ(reply.value["error"], c.error);
  }
  EXPECT_EQ(get("/api/auth/me", user_).status, 200);
  // Leaving out new_password is a 400 as well. A 401 is kept for a request without a valid token,
  // so a client can tell a mistyped password from a lost sign-in.
  EXPECT_EQ(post("/api/auth/password", user_, json{{"old_password", "alice-password"}}).status,
            400);
  EXPECT_EQ(change("", "alice-password", "fresh-password").status, 401);
}

TEST_F(SignIn, AChangeEndsEveryUserSignInButKeepsNodeTokens) {
  // Registering also signs the user in. Together with the login below, dora then holds two user
  // tokens.
  auto weak = post("/api/auth/register", "", json{{"username", "dora"}, {"password", "password1"}});
  ASSERT_EQ(weak.status, 200);
  auto dora = login("dora", "password1", "Desktop-Agent", "Linux · 0.2.764");
  ASSERT_EQ(dora.value["must_change_password"], true);
  std::string other = weak.value["token"];
  std::string network = weak.value["network_id"];
  // The node token is issued to the same user through the very sign-in that the change will end,
  // and it must still outlive it.
  std::string node = post("/api/auth/node-token", dora.value["token"],
                          json{{"network_id", network}, {"node_name", "n1"}})
                         .value["token"];

  auto changed = change(dora.value["token"], "password1", "a-better-password");
  ASSERT_EQ(changed.status, 200) << changed.body;
  // The count covers the token from registering and the one from the login, which is also the one
  // asking. The node token is not in it.
  EXPECT_EQ(changed.value["revoked"], 2);
  std::string fresh = changed.value["token"];
  EXPECT_NE(fresh, dora.value["token"]);
  for (const std::string& old : {std::string(dora.value["token"]), other}) {
    EXPECT_EQ(get("/api/auth/me", old).status, 401);
  }
  EXPECT_EQ(get("/api/auth/me", node).status, 200);
  // The new token is the same client's: label and agent carried over.
  json listed = sessions(fresh);
  // A single entry shows that the old sign-ins are gone and that node tokens are not listed as
  // sessions.
  ASSERT_EQ(listed["sessions"].size(), 1u);
  // change() sends no label, so this one can only have been copied from the old token's record.
  EXPECT_EQ(listed["sessions"][0]["client_label"], "Linux · 0.2.764");
  EXPECT_EQ(listed["sessions"][0]["name"], "user-login");
  EXPECT_TRUE(listed["sessions"][0]["is_current"]);

  // The old password is refused at once, and signing in with the new one no longer asks for a
  // change.
  EXPECT_EQ(login("dora", "password1").status, 401);
  auto again = login("dora", "a-better-password");
  EXPECT_EQ(again.status, 200);
  EXPECT_EQ(again.value["must_change_password"], false);
}

TEST_F(SignIn, SessionsListOwnUserTokensAndRevokeThem) {
  std::string second = login("alice", "alice-password", "curl/8.5").value["token"];
  std::string third = login("alice", "alice-password").value["token"];
  (void)node_token("n1");
  json listed = sessions(user_);
  // Alice has three sign-ins: the fixture's user_ and the two made above. The node token is not
  // counted.
  ASSERT_EQ(listed["sessions"].size(), 3u) << listed.dump();
  EXPECT_EQ(listed["idle_timeout_days"], 30);
  int current = 0;
  for (const auto& s : listed["sessions"]) current += s["is_current"] == true ? 1 : 0;
  EXPECT_EQ(current, 1);

  std::string second_id = token_id_of(second);
  // Another user's session, an unknown id and a node token are not ours.
  EXPECT_EQ(del("/api/auth/sessions/" + second_id, other_user_).status, 404);
  EXPECT_EQ(del("/api/auth/sessions/unknown", user_).value["error"], "session not found");
  EXPECT_EQ(del("/api/auth/sessions/" + second_id, user_).value,
            (json{{"ok", true}, {"revoked", 1}}));
  EXPECT_EQ(get("/api/auth/me", second).status, 401);
  // Revoking twice is not a success: the second request finds no token left.
  EXPECT_EQ(del("/api/auth/sessions/" + second_id, user_).status, 404);

  // Empty body or "{}": both sign out the others, never the caller.
  auto others = send("POST", "/api/auth/sessions/revoke-others", bearer(third), "");
  // One, because second is already gone and user_ is the sole other sign-in left.
  EXPECT_EQ(others.value, (json{{"ok", true}, {"revoked", 1}}));
  EXPECT_EQ(get("/api/auth/me", user_).status, 401);
  // With nobody left to sign out the request still succeeds and reports 0.
  EXPECT_EQ(post("/api/auth/sessions/revoke-others", third, json::object()).value["revoked"], 0);
  EXPECT_EQ(get("/api/auth/me", third).status, 200);
  // The current session may sign itself out.
  EXPECT_EQ(del("/api/auth/sessions/" + token_id_of(third), third).status, 200);
  EXPECT_EQ(get("/api/auth/me", third).status, 401);
}

TEST_F(SignIn, TokenTimesDateTheCallersOwnTokens) {
  std::string second = login("alice", "alice-password").value["token"];
  std::string id = token_id_of(second);
  auto set = post("/api/standin/token-times", user_,
                  json{{"token_id", id},
                       {"created_at", "2026-01-02T03:04:05Z"},
                       {"last_used_at", "2026-01-03T00:00:00Z"}});
  ASSERT_EQ(set.status, 200) << set.body;
  json listed = session_of(user_, id);
  // The two times come back in different forms: created_at is kept in whole seconds, last_used_at
  // with milliseconds, hence the added .000.
  EXPECT_EQ(listed["created_at"], "2026-01-02T03:04:05Z");
  EXPECT_EQ(listed["last_used_at"], "2026-01-03T00:00:00.000Z");
  // Sessions are listed by created_at. Dated back, this later sign-in moves ahead of the fixture's
  // own.
  EXPECT_EQ(sessions(user_)["sessions"][0]["token_id"], id);

  // A time that cannot be read and an unknown token id are both a 400.
  const json refused[] = {
      {{"token_id", id}, {"created_at", "yesterday"}},
      {{"token_id", "unknown"}, {"created_at", "2026-01-02T03:04:05Z"}},
  };
  for (const auto& body : refused)
    EXPECT_EQ(post("/api/standin/token-times", user_, body).status, 400);
  // The id and the time are valid here; the request fails because the token belongs to alice.
  EXPECT_EQ(post("/api/standin/token-times", other_user_,
                 json{{"token_id", id}, {"last_used_at", "2026-01-03T00:00:00Z"}})
                .status,
            400);
}

TEST_F(SignIn, UseRefreshesLastUsedOnlyOnceAMinute) {
  std::string second = login("alice", "alice-password").value["token"];
  std::string id = token_id_of(second);
  std::string first_use = session_of(user_, id)["last_used_at"];
  // Used again at once: the time stays, so reads do not each write.
  ASSERT_EQ(get("/api/auth/me", second).status, 200);
  // The session is read through user_, so looking at it does not count as a use of the second
  // token.
  EXPECT_EQ(session_of(user_, id)["last_used_at"], first_use);

  // Dating the last use back makes it stale, which spares the test a wait of a minute.
  ASSERT_EQ(post("/api/standin/token-times", user_,
                 json{{"token_id", id}, {"last_used_at", "2026-01-03T00:00:00Z"}})
                .status,
            200);
  EXPECT_EQ(session_of(user_, id)["last_used_at"], "2026-01-03T00:00:00.000Z");
  ASSERT_EQ(get("/api/auth/me", second).status, 200);
  // Both values have the same fixed-width layout, so comparing text compares times. Equality is
  // allowed because both uses may fall in the same millisecond. Without a refresh the value would
  // still be the back-dated one.
  EXPECT_GE(std::string(session_of(user_, id)["last_used_at"]), first_use);
}

class IdleTimeout : public SignIn {
 protected:
  // The variable is set before the base SetUp runs, so that it is in place when the fixture
  // prepares the server.
  void SetUp() override {
    extra_env_ = {{"TESSIVA_STANDIN_IDLE_TIMEOUT_DAYS", "none"}};
    SignIn::SetUp();
  }
};

TEST_F(IdleTimeout, NoneIsReportedAsNull) {
  // Without the variable the other sessions test sees 30; "none" turns the value into null.
  EXPECT_TRUE(sessions(user_)["idle_timeout_days"].is_null());
}

}  // namespace
}  // namespace tessiva
