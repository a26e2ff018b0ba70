// People of a network, direct messages and chat groups against a running
// stand-in: who may write to whom, repeats dropped by request id, the codes
// of refused group operations, and events that reach only the addressed
// people's user streams.
#include "testing/routes_fixture.h"

namespace tessiva {
namespace {

using nlohmann::json;
using testing::Reply;
using testing::Routes;
using testing::StreamReader;

// Three people in one network: the accounts behind user_ (alice) and other_user_ (bob) come from
// the base fixture, carol is registered here. Tests act as one of them by passing that person's
// token, and address the others by user id.
class People : public Routes {
 protected:
  // The capability goes into extra_env_ before Routes::SetUp() runs, and groups_ is read only
  // here, so a derived fixture has to set the flag before it calls this method.
  void SetUp() override {
    if (groups_) extra_env_ = {{"TESSIVA_STANDIN_CAPABILITIES", R"(["chat_groups"])"}};
    Routes::SetUp();
    auto carol =
        post("/api/auth/register", "", json{{"username", "carol"}, {"password", "carol-password"}});
    carol_ = carol.value["token"];
    // Alice creates the network and names only bob and carol; as its creator she is the third
    // member, which is why the presence test counts three humans.
    shared_ = post("/api/standin/networks", user_,
                   json{{"members", {{{"username", "bob"}}, {{"username", "carol"}}}}})
                  .value["network_id"];
    // Messages and group memberships take user ids, not usernames, so each id is looked up once
    // with its owner's token.
    alice_id_ = get("/api/auth/me", user_).value["user"]["user_id"];
    bob_id_ = get("/api/auth/me", other_user_).value["user"]["user_id"];
    carol_id_ = get("/api/auth/me", carol_).value["user"]["user_id"];
  }
  // Posts one direct message in the shared network. With an empty `request` the key is left out
  // altogether, so the send carries no id that a repeat could be matched by.
  Reply dm(const std::string& token, const std::string& to, const std::string& text,
           const std::string& request = "") {
    json body{{"network_id", shared_}, {"to_user_id", to}, {"message", text}};
    if (!request.empty()) body["client_request_id"] = request;
    return post("/api/dm", token, body);
  }
  // User streams are closed per account by the test route.
  void close_user_streams() {
    // The token picks the account, so it takes one post per person. Tests call this last, after
    // the checks that read the streams.
    for (const auto& token : {user_, other_user_, carol_}) {
      post("/api/standin/events", token,
           json{{"stream", "user"}, {"network_id", shared_}, {"close", true}});
    }
  }
  // Off by default, so tests on People run without chat groups; the presence test relies on that
  // for its 404 and the direct message test for the absent `group_threads`.
  bool groups_ = false;
  std::string carol_, shared_, alice_id_, bob_id_, carol_id_;
};

TEST_F(People, DirectMessagesReachOnlyTheRecipientOnce) {
  StreamReader bob(hub_->port(), "/events/users/me?network_id=" + shared_, other_user_);
  StreamReader carol(hub_->port(), "/events/users/me?network_id=" + shared_, carol_);
  // Both streams must be open before the first send, or a notice could go out with nobody
  // listening and the later waits would fail for the wrong reason.
  ASSERT_TRUE(bob.wait_for("connected") && carol.wait_for("connected"));
  auto first = dm(user_, bob_id_, "hi bob", "dmc_1");
  ASSERT_EQ(first.status, 200) << first.body;
  // A repeat with the same request id, as a client sends after losing a reply, still succeeds in
  // substance: it is flagged as deduplicated and carries the message id of the first send.
  auto again = dm(user_, bob_id_, "hi bob", "dmc_1");
  EXPECT_EQ(again.value["deduplicated"], true);
  EXPECT_EQ(again.value["message_id"], first.value["message_id"]);
  ASSERT_TRUE(bob.wait_for("\"kind\":\"human_dm\""));
  EXPECT_NE(bob.body().find("\"scope\":\"user\""), std::string::npos);
  // Named as every notice names its sender, and by id for the open conversation.
  EXPECT_NE(bob.body().find("\"from\":\"alice\",\"from_user_id\":\"" + alice_id_ + "\""),
            std::string::npos);
  // This message does two jobs. It shows that carol gets her own mail, and waiting for it puts a
  // later delivery between the sends to bob and the checks that something is absent from his
  // stream.
  dm(user_, carol_id_, "hi carol");
  ASSERT_TRUE(carol.wait_for("hi carol"));
  EXPECT_EQ(bob.body().find("hi carol"), std::string::npos);
  // The second search starts one character past the first hit, so it finds only another copy. None
  // may exist, since the repeated dmc_1 must not raise a second notice.
  size_t first_at = bob.body().find("hi bob");
  EXPECT_EQ(bob.body().find("hi bob", first_at + 1), std::string::npos);

  auto threads = get("/api/dm/threads?network_id=" + shared_, other_user_).value;
  ASSERT_EQ(threads["threads"].size(), 1u);
  EXPECT_EQ(threads["threads"][0]["other_user_id"], alice_id_);
  // Two posts were made but one message was stored, so bob has one unread, not two.
  EXPECT_EQ(threads["threads"][0]["unread"], 1);
  EXPECT_FALSE(threads.contains("group_threads"));
  auto messages =
      get("/api/dm?network_id=" + shared_ + "&with=" + alice_id_, other_user_).value["messages"];
  ASSERT_EQ(messages.size(), 1u);
  // The direction is relative to whoever reads: the same message is "in" for bob and "out" for
  // alice.
  EXPECT_EQ(messages[0]["direction"], "in");
  EXPECT_EQ(get("/api/dm?network_id=" + shared_ + "&with=" + bob_id_, user_)
                .value["messages"][0]["direction"],
            "out");

  // One refused send: `what` labels the row in failure output, and the status and error code are
  // what the reply must hold.
  struct Case {
    const char* what;
    std::string token;
    json body;
    int status;
    const char* error;
  };
  // The two 403 rows differ in who is the outsider. In network_ alice belongs but bob does not,
  // giving not_network_member; in other_network_ alice herself has no access, giving forbidden.
  const Case cases[] = {
      {"to someone outside the network", user_,
       json{{"network_id", network_}, {"to_user_id", bob_id_}, {"message", "x"}}, 403,
       "not_network_member"},
      {"into a foreign network", user_,
       json{{"network_id", other_network_}, {"to_user_id", bob_id_}, {"message", "x"}}, 403,
       "forbidden"},
      {"an empty message", user_,
       json{{"network_id", shared_}, {"to_user_id", bob_id_}, {"message", ""}}, 400,
       "message_required"},
      {"a message too long", user_,
       json{{"network_id", shared_}, {"to_user_id", bob_id_}, {"message", std::string(10001, 'x')}},
       400, "message_too_long"},
  };
  for (const auto& c : cases) {
    auto reply = post("/api/dm", c.token, c.body);
    // EXPECT rather than ASSERT lets the remaining rows run after a failure, so the label is
    // needed to tell which row it was.
    EXPECT_EQ(reply.status, c.status) << c.what << ": " << reply.body;
    EXPECT_EQ(reply.value["error"], c.error) << c.what;
  }
  close_user_streams();
}

TEST_F(People, PresenceIsListedAndToldToEveryMember) {
  StreamReader bob(hub_->port(), "/events/users/me?network_id=" + shared_, other_user_);
  ASSERT_TRUE(bob.wait_for("connected"));
  // Alice's token sets carol's presence and bob's stream is watched, so the notice has to reach a
  // member who is neither the caller nor the person concerned.
  auto told = post("/api/standin/presence", user_,
                   json{{"network_id", shared_},
                        {"username", "carol"},
                        {"online", false},
                        {"last_seen_at", "2026-01-02T03:04:05Z"}});
  ASSERT_EQ(told.status, 200) << told.body;
  ASSERT_TRUE(bob.wait_for("\"type\":\"member_presence\""));
  // The interface keys presence on this field, not on `user_id`.
  ASSERT_TRUE(bob.wait_for("\"member_user_id\":\""));
  auto humans = get("/api/networks/" + shared_ + "/humans", other_user_).value["humans"];
  ASSERT_EQ(humans.size(), 3u);
  // Index 2 relies on carol being listed last of the three. A new listing order would break these
  // checks even with correct presence data.
  EXPECT_EQ(humans[2]["username"], "carol");
  EXPECT_EQ(humans[2]["online"], false);
  EXPECT_EQ(humans[2]["last_seen_at"], "2026-01-02T03:04:05Z");
  // A network the caller may not see is 403, while a username that is not in a network she can see
  // is 404.
  EXPECT_EQ(get("/api/networks/" + other_network_ + "/humans", user_).status, 403);
  EXPECT_EQ(
      post("/api/standin/presence", user_, json{{"network_id", network_}, {"username", "bob"}})
          .status,
      404);
  // Without the capability there are no group routes at all.
  EXPECT_EQ(get("/api/networks/" + shared_ + "/chat-groups", user_).status, 404);
  close_user_streams();
}

// The same three people with the chat group capability switched on.
class Groups : public People {
 protected:
  void SetUp() override {
    // Has to come before People::SetUp(), which turns the flag into the environment setting.
    groups_ = true;
    People::SetUp();
  }
  // The id is joined unescaped and sub-routes such as "/messages" are appended by the caller; an
  // unknown id such as "nope" works too, for the not-found case.
  std::string group_path(const std::string& id) {
    return "/api/networks/" + shared_ + "/chat-groups/" + id;
  }
};

// Follows one message through a group of alice and bob, with carol as a member of the network but
// not of the group, to show what she must not see.
TEST_F(Groups, MessagesReachMembersWithTheirUnreadAndReadsOnlyTheReader) {
  auto created = post("/api/networks/" + shared_ + "/chat-groups", user_,
                      json{{"name", " 小组 "}, {"member_user_ids", {bob_id_}}});
  ASSERT_EQ(created.status, 200) << created.body;
  std::string id = created.value["group"]["group_id"];
  // The blanks around the submitted name are trimmed before it is stored, and the creator may
  // manage the group.
  EXPECT_EQ(created.value["group"]["name"], "小组");
  EXPECT_EQ(created.value["group"]["viewer_can"]["manage"], true);

  StreamReader bob(hub_->port(), "/events/users/me?network_id=" + shared_, other_user_);
  StreamReader carol(hub_->port(), "/events/users/me?network_id=" + shared_, carol_);
  ASSERT_TRUE(bob.wait_for("connected") && carol.wait_for("connected"));
  auto sent = post(group_path(id) + "/messages", user_,
                   json{{"message", "hello all"}, {"client_request_id", "dmc_9"}});
  ASSERT_EQ(sent.status, 200) << sent.body;
  // Numbering starts at 1 within the group. The read call further down passes this same number.
  EXPECT_EQ(sent.value["message"]["seq"], 1);
  EXPECT_EQ(post(group_path(id) + "/messages", user_,
                 json{{"message", "hello all"}, {"client_request_id", "dmc_9"}})
                .value["deduplicated"],
            true);
  ASSERT_TRUE(bob.wait_for("\"type\":\"group_message\""));
  EXPECT_NE(bob.body().find("\"unread\":1"), std::string::npos);
  // Carol's stream is open and in the same network, so only her missing group membership keeps the
  // notice away from her.
  EXPECT_EQ(carol.body().find("group_message"), std::string::npos);

  auto threads = get("/api/dm/threads?network_id=" + shared_, other_user_).value["group_threads"];
  ASSERT_EQ(threads.size(), 1u);
  EXPECT_EQ(threads[0]["unread"], 1);
  EXPECT_EQ(threads[0]["last_message"]["text"], "hello all");
  // Reading is reported as a position, not per message: seq 1 is the newest message, so nothing
  // stays unread. The later fetch checks that the count was kept and not just echoed.
  auto read = post(group_path(id) + "/read", other_user_, json{{"seq", 1}});
  EXPECT_EQ(read.value["unread"], 0);
  ASSERT_TRUE(bob.wait_for("\"type\":\"group_read\""));
  EXPECT_EQ(get(group_path(id) + "/messages?limit=10", other_user_).value["unread"], 0);
  // A network member outside the group gets the same code as for a group that does not exist, so
  // the reply does not reveal that the group is there.
  EXPECT_EQ(get(group_path(id) + "/messages", carol_).value["error"], "group_not_found");
  close_user_streams();
}

// Sets up one ordinary group owned by bob and one department group, then runs refusals against
// both.
TEST_F(Groups, RefusedOperationsNameTheirReason) {
  std::string id =
      post("/api/networks/" + shared_ + "/chat-groups", other_user_, json{{"name", "bob's"}})
          .value["group"]["group_id"];
  // The roles matter below: carol is a plain member of d1 and bob manages it, while alice made the
  // network and has no place in the department.
  post("/api/standin/departments", user_,
       json{{"network_id", shared_},
            {"department_id", "d1"},
            {"name", "Ops"},
            {"members", {"carol"}},
            {"managers", {"bob"}}});
  std::string dept = "/api/networks/" + shared_ + "/departments/d1/group";
  // The order counts here: the group is asked for before it exists, then carol is denied creating
  // it, and only then does bob succeed as manager. The empty body leaves the name to come from the
  // department, "Ops".
  EXPECT_EQ(get(dept, user_).value["error"], "group_not_found");
  EXPECT_EQ(post(dept, carol_, json::object()).value["error"], "department_scope_denied");
  auto made = post(dept, other_user_, json::object());
  ASSERT_EQ(made.status, 200) << made.body;
  std::string dept_group = made.value["group"]["group_id"];
  EXPECT_EQ(made.value["group"]["name"], "Ops");

  struct Case {
    const char* what;
    std::string method, path, token;
    json body;
    int status;
    const char* error;
  };
  // Rows share the two groups made above. Since each must be refused, none changes the state for
  // the next, and the member count after the loop depends on that. Carol shows both removal rules:
  // in the department group she is held by her department (409), in bob's group she is no member
  // at all (404).
  const Case cases[] = {
      {"a second department group", "POST", dept, user_, json::object(), 409,
       "department_group_exists"},
      {"an unknown department", "POST", "/api/networks/" + shared_ + "/departments/d9/group", user_,
       json::object(), 404, "department_not_found"},
      {"rename by a plain member", "PATCH", group_path(dept_group), carol_, json{{"name", "x"}},
       403, "group_manage_denied"},
      {"a 41-character name", "PATCH", group_path(id), other_user_,
       json{{"name", std::string(41, 'a')}}, 400, "invalid_group_name"},
      {"a name of blanks", "POST", "/api/networks/" + shared_ + "/chat-groups", user_,
       json{{"name", "   "}}, 400, "invalid_group_name"},
      {"adding an outsider", "POST", group_path(id) + "/members", other_user_,
       json{{"user_id", "nobody"}}, 400, "not_network_member"},
      {"adding a member twice", "POST", group_path(id) + "/members", other_user_,
       json{{"user_id", bob_id_}}, 409, "already_group_member"},
      {"removing a department member", "DELETE", group_path(dept_group) + "/members/" + carol_id_,
       other_user_, json::object(), 409, "department_member"},
      {"removing a non-member", "DELETE", group_path(id) + "/members/" + carol_id_, other_user_,
       json::object(), 404, "group_member_not_found"},
      {"an empty message", "POST", group_path(id) + "/messages", other_user_,
       json{{"message", " "}}, 400, "message_required"},
      {"an unknown group", "GET", group_path("nope"), user_, json::object(), 404,
       "group_not_found"},
      {"another network's groups", "GET", "/api/networks/" + other_network_ + "/chat-groups", user_,
       json::object(), 403, "forbidden"},
  };
  for (const auto& c : cases) {
    // Goes through send() because the method varies by row; rows without data still send an empty
    // object as their body.
    auto reply = send(c.method, c.path, bearer(c.token), c.body.dump());
    EXPECT_EQ(reply.status, c.status) << c.what << ": " << reply.body;
    EXPECT_EQ(reply.value["error"], c.error) << c.what;
  }
  // Two members match the one manager and one plain member given for d1, and they are marked as
  // coming from the department.
  auto members = get(group_path(dept_group), user_).value["members"];
  ASSERT_EQ(members.size(), 2u);
  EXPECT_EQ(members[0]["source"], "department");
  // The same person added by hand is marked "manual", which sets her apart from members the
  // department brings in.
  EXPECT_EQ(post(group_path(id) + "/members", other_user_, json{{"user_id", carol_id_}})
                .value["member"]["source"],
            "manual");
}

}  // namespace
}  // namespace tessiva
