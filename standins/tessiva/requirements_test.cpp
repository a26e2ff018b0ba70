// The task board's routes: a repeated client id creates nothing, change
// reads are inclusive of their cursor and list what changed, the abandoned
// column is hidden from clients that do not ask for it, and patches are
// refused with the codes the desktop matches.
#include "testing/routes_fixture.h"

namespace tessiva {
namespace {

using nlohmann::json;
using testing::Reply;
using testing::Routes;

// Requests go out as `user_` against `network_`. `patch` and `list` announce the abandoned column
// by default; an empty `columns` leaves the header out, which is how a test plays a client that
// does not know it.
class Requirements : public Routes {
 protected:
  json create(const json& fields) {
    json body = fields;
    body["network_id"] = network_;
    auto reply = post("/api/requirements", user_, body);
    // EXPECT and not ASSERT, because a fatal assertion can stand only in a function that returns
    // void.
    EXPECT_EQ(reply.status, 200) << reply.body;
    return reply.value["requirement"];
  }
  Reply patch(const std::string& id, const json& body, const std::string& columns = "abandoned") {
    httplib::Headers headers = bearer(user_);
    if (!columns.empty()) headers.emplace("X-Ravo-Accept-Columns", columns);
    return send("PATCH", "/api/requirements/" + id + "?network_id=" + network_, headers,
                body.dump());
  }
  Reply list(const std::string& query, const std::string& columns = "abandoned") {
    httplib::Headers headers = bearer(user_);
    if (!columns.empty()) headers.emplace("X-Ravo-Accept-Columns", columns);
    return send("GET", "/api/requirements?" + query + "&network_id=" + network_, headers);
  }
};

TEST_F(Requirements, ARepeatedClientIdAnswersTheRowThatExists) {
  json first = create({{"name", "legacy one"}, {"client_id", "local-1"}});
  json again = create({{"name", "legacy one, again"}, {"client_id", "local-1"}});
  EXPECT_EQ(again["id"], first["id"]);
  // The second call's fields are ignored, not merged: the first name stays.
  EXPECT_EQ(again["name"], "legacy one");
  json other = create({{"name", "another"}});
  // The repeat used up no number, so the next real task directly follows the first.
  EXPECT_EQ(other["seq"], first["seq"].get<int>() + 1);
  EXPECT_EQ(list("").value["requirements"].size(), 2u);
}

TEST_F(Requirements, ChangesAreInclusiveOfTheCursorAndSummarised) {
  json a = create({{"name", "a"}, {"description", "long text"}, {"checklist", {{{"text", "x"}}}}});
  // The cursor is the first task's own update time, so that task appears in the changes only if
  // the comparison includes equality.
  std::string cursor = a["updatedAt"];
  json b = create({{"name", "b"}});
  auto changes = list("changes=1&view=summary&limit=500&updated_since=" + cursor);
  ASSERT_EQ(changes.status, 200) << changes.body;
  std::vector<std::string> names;
  for (auto& r : changes.value["requirements"]) names.push_back(r["name"]);
  EXPECT_EQ(names, (std::vector<std::string>{"a", "b"}));
  json summary = changes.value["requirements"][0];
  EXPECT_FALSE(summary.contains("description"));
  EXPECT_EQ(summary["has_description"], true);
  // An item sent with nothing but its text counts towards the total and as not done.
  EXPECT_EQ(summary["checklist_count"], (json{{"total", 1}, {"done", 0}}));
  EXPECT_TRUE(changes.value["server_time"].is_string());
  EXPECT_EQ(changes.value["has_more"], false);

  // Two rows match the cursor, so a limit of 1 leaves one over; with 500 above, `has_more` was
  // false.
  auto later = list("changes=1&limit=1&updated_since=" + cursor);
  EXPECT_EQ(later.value["has_more"], true);
  EXPECT_EQ(list("changes=1&updated_since=yesterday").status, 400);
  // A read with the tag it got answers "unchanged" until a row changes.
  auto full = list("");
  // Repeats the column header that `list` sent, so that between the two tagged reads below the
  // patch is the only thing that changed.
  httplib::Headers again = bearer(user_);
  again.emplace("X-Ravo-Accept-Columns", "abandoned");
  again.emplace("If-None-Match", full.headers.find("ETag")->second);
  EXPECT_EQ(send("GET", "/api/requirements?network_id=" + network_, again).status, 304);
  ASSERT_EQ(patch(b["id"], {{"name", "b2"}}).status, 200);
  EXPECT_EQ(send("GET", "/api/requirements?network_id=" + network_, again).status, 200);
}

TEST_F(Requirements, TheAbandonedColumnShowsOnlyToClientsThatAskForIt) {
  json task = create({{"name", "dropped"}});
  ASSERT_EQ(patch(task["id"], {{"column", "abandoned"}}).status, 200);
  EXPECT_EQ(list("").value["requirements"][0]["column"], "abandoned");
  // The row itself stays abandoned; a client that sends no header is shown "done" in its place.
  EXPECT_EQ(list("", "").value["requirements"][0]["column"], "done");
}

TEST_F(Requirements, PatchesAreRefusedWithTheCodesClientsMatch) {
  // `task` lies under `parent`, which the cycle case needs: it tries to put `parent` under `task`.
  json parent = create({{"name", "parent"}});
  json task = create({{"name", "task"}, {"parent_id", parent["id"]}});
  std::string id = task["id"];
  // A null `error` means that the status alone is checked.
  struct Case {
    const char* what;
    std::string id;
    json body;
    int status;
    const char* error;
  };
  // The cases share one task and run in order, with the accepted rename last. An unknown parent is
  // a bad value in the patch, hence 400, while an unknown task in the path is 404. The probe
  // expects the plain not-found answer for a patch holding nothing but a null `agent_owner`.
  const Case cases[] = {
      {"nothing to change", id, json::object(), 400, "empty_patch"},
      {"eleven tags", id, {{"tags", json(std::vector<std::string>(11, "t"))}}, 400, "invalid_tags"},
      {"a nine-issue list",
       id,
       {{"issues", json(std::vector<std::string>(9, "u"))}},
       400,
       "invalid_issues"},
      {"a node as owner",
       id,
       {{"owner", {{"kind", "node"}, {"id", "n"}}}},
       400,
       "owner_must_be_human"},
      {"a user as agent owner",
       id,
       {{"agent_owner", {{"kind", "user"}, {"id", "u"}}}},
       400,
       "agent_owner_must_be_agent"},
      {"a parent under its own child", parent["id"], {{"parent_id", id}}, 400, "parent_cycle"},
      {"an unknown parent", id, {{"parent_id", "req_nope"}}, 400, "parent_not_found"},
      {"an unknown task", "req_nope", {{"name", "x"}}, 404, "requirement_not_found"},
      {"the capability probe",
       "__capability_probe__",
       {{"agent_owner", nullptr}},
       404,
       "requirement_not_found"},
      {"a rename", id, {{"name", " renamed "}}, 200, nullptr},
  };
  for (const auto& c : cases) {
    auto reply = patch(c.id, c.body);
    EXPECT_EQ(reply.status, c.status) << c.what << ": " << reply.body;
    if (c.error) {
      EXPECT_EQ(reply.value["error"], c.error) << c.what;
    }
  }
  // The name comes back without its outer spaces. The first entry is the child and not the older
  // parent, so the plain list does not run oldest first.
  EXPECT_EQ(list("").value["requirements"][0]["name"], "renamed");

  // Five levels deep at most.
  std::string below = id;
  // `parent` is level 1 and `task` level 2, so the loop adds levels 3, 4 and 5 and leaves `below`
  // at the deepest. A task moved under it would be at level 6.
  for (int level = 3; level <= 5; ++level) {
    below = create({{"name", "level"}, {"parent_id", below}})["id"];
  }
  json sixth = create({{"name", "sixth"}});
  EXPECT_EQ(patch(sixth["id"], {{"parent_id", below}}).value["error"], "parent_too_deep");
}

TEST_F(Requirements, AReadOnlyRowTakesOnlyItsEditableFieldsAndAnotherActorsChangeShows) {
  json task = create({{"name", "shared"}, {"checklist", {{{"text", "step"}}}}});
  std::string id = task["id"];
  // Stands in for another actor: it renames the task and leaves this user with `column` as the one
  // editable field.
  auto merged = post("/api/standin/requirements/" + id, user_,
                     {{"viewer_can", {{"edit", false}, {"edit_fields", {"column"}}}},
                      {"name", "renamed by a node"},
                      {"updated_by", {{"kind", "node"}, {"id", "n1"}}}});
  ASSERT_EQ(merged.status, 200) << merged.body;
  // ISO times of the same shape sort as text in time order, so comparing the strings is enough.
  EXPECT_GT(merged.value["requirement"]["updatedAt"].get<std::string>(),
            task["updatedAt"].get<std::string>());
  EXPECT_EQ(patch(id, {{"name", "mine"}}).status, 403);
  auto moved = patch(id, {{"column", "doing"}});
  ASSERT_EQ(moved.status, 200) << moved.body;
  // The reply carries both the node's rename and this user's move, so the patch did not write back
  // an older copy of the row.
  EXPECT_EQ(moved.value["requirement"]["name"], "renamed by a node");
  EXPECT_EQ(moved.value["requirement"]["column"], "doing");
  // The item was created from its text alone; its id was assigned by the server and is read from
  // the creation reply.
  std::string item = task["checklist"][0]["id"];
  // Ticking an item goes through its own route and succeeds although `edit_fields` names just
  // `column`.
  auto done = send("PATCH", "/api/requirements/" + id + "/checklist/" + item, bearer(user_),
                   json{{"done", true}}.dump());
  EXPECT_EQ(done.value["requirement"]["checklist"][0]["done"], true);
  auto missing = send("PATCH", "/api/requirements/" + id + "/checklist/ck_nope", bearer(user_),
                      json{{"done", true}}.dump());
  EXPECT_EQ(missing.value["error"], "checklist_item_not_found");
}

// A Hub that cannot edit some fields: the fault leaves them as they were and
// answers the unchanged row, while the other fields of the same patch land.
TEST_F(Requirements, AnIgnoreFieldsRuleKeepsThoseFieldsOfAPatchUnchanged) {
  // A rule must name at least one field, and in the next request it may not be combined with a
  // status: a fault either drops fields or answers by itself.
  EXPECT_EQ(
      post("/api/standin/faults", user_, json{{"path", "/x"}, {"ignore_fields", json::array()}})
          .status,
      400);
  EXPECT_EQ(post("/api/standin/faults", user_,
                 json{{"path", "/x"}, {"ignore_fields", {"name"}}, {"status", 500}})
                .status,
            400);
  json task = create({{"name", "before"}});
  std::string id = task["id"];
  // Comes after `create` because the rule matches on a path that contains the task's id.
  ASSERT_EQ(post("/api/standin/faults", user_,
                 json{{"method", "PATCH"},
                      {"path", "/api/requirements/" + id},
                      {"ignore_fields", {"name"}}})
                .status,
            200);
  auto reply = patch(id, {{"name", "after"}, {"priority", "high"}});
  ASSERT_EQ(reply.status, 200) << reply.body;
  // The status is still 200, so a client learns that the rename was dropped only by comparing the
  // returned row with what it sent.
  EXPECT_EQ(reply.value["requirement"]["name"], "before");
  EXPECT_EQ(reply.value["requirement"]["priority"], "high");
  // One use: the next rename lands.
  EXPECT_EQ(patch(id, {{"name", "after"}}).value["requirement"]["name"], "after");
}

TEST_F(Requirements, AnotherUsersNetworkIsRefused) {
  auto reply = get("/api/requirements?network_id=" + other_network_, user_);
  // Naming a foreign network gives 403, while a foreign task asked for by id gives 404, the same
  // status an unknown id gets in the patch cases.
  EXPECT_EQ(reply.status, 403);
  json task = create({{"name", "mine"}});
  EXPECT_EQ(get("/api/requirements/" + task["id"].get<std::string>(), other_user_).status, 404);
}

}  // namespace
}  // namespace tessiva
