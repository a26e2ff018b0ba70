// The task board's projects and tag catalog: names unique among active
// projects after blank collapsing, a project tree without loops, tags at
// most four levels deep, and every network kept apart.
#include "testing/routes_fixture.h"

namespace tessiva {
namespace {

using nlohmann::json;
using testing::Reply;
using testing::Routes;

class BoardCatalog : public Routes {
 protected:
  std::string q() const { return "?network_id=" + network_; }
  Reply create_project(const json& body) {
    return post("/api/requirements/projects" + q(), user_, body);
  }
  Reply patch_project(const std::string& id, const json& body) {
    return send("PATCH", "/api/requirements/projects/" + id + q(), bearer(user_), body.dump());
  }
  std::string project(const std::string& name, const json& extra = json::object()) {
    json body = extra;
    body["name"] = name;
    auto reply = create_project(body);
    EXPECT_EQ(reply.status, 201) << reply.body;
    return reply.value["project"]["id"];
  }
  std::string task(const json& tags) {
    auto reply = post("/api/requirements" + q(), user_,
                      json{{"name", "t"}, {"tags", tags}, {"network_id", network_}});
    EXPECT_EQ(reply.status, 200) << reply.body;
    return reply.value["requirement"]["id"];
  }
  json tags_of(const std::string& id) {
    return get("/api/requirements/" + id + q(), user_).value["requirement"]["tags"];
  }
  Reply op(const json& body) { return post("/api/requirements/tags/ops" + q(), user_, body); }
  Reply create_tag(const std::string& name, const json& parent) {
    return post("/api/requirements/tags/create" + q(), user_,
                json{{"name", name}, {"parent_id", parent}});
  }
};

TEST_F(BoardCatalog, ProjectNamesAreCheckedAfterCollapsingBlanks) {
  std::string a = project("a");
  struct Case {
    const char* what;
    json name;
    int status;
    const char* error;
  };
  const Case cases[] = {
      {"the same name with blanks around", " a ", 409, "project_name_taken"},
      {"blanks only", "   ", 400, "invalid_project_name"},
      {"41 characters", std::string(41, 'x'), 400, "invalid_project_name"},
      {"not a text", 5, 400, "invalid_project_name"},
      {"another case", "A", 201, nullptr},
  };
  for (const auto& c : cases) {
    auto reply = create_project(json{{"name", c.name}});
    EXPECT_EQ(reply.status, c.status) << c.what << ": " << reply.body;
    if (c.error) {
      EXPECT_EQ(reply.value["error"], c.error) << c.what;
    }
  }
  // An archived project frees its name; renaming to one's own name is fine.
  EXPECT_EQ(patch_project(a, json{{"name", "a"}}).status, 200);
  EXPECT_EQ(patch_project(a, json{{"archived", true}}).status, 200);
  EXPECT_EQ(create_project(json{{"name", "a  "}}).status, 201);
}

TEST_F(BoardCatalog, TheProjectTreeRefusesLoopsAndUnknownParents) {
  std::string root = project("root", json{{"goal", "ship"}});
  std::string kid = project("kid", json{{"parent_id", root}});
  std::string grand = project("grand", json{{"parent_id", kid}});
  EXPECT_EQ(patch_project(root, json{{"parent_id", grand}}).value["error"], "parent_cycle");
  EXPECT_EQ(patch_project(root, json{{"parent_id", root}}).value["error"], "parent_cycle");
  EXPECT_EQ(patch_project(root, json{{"parent_id", "prj_missing"}}).value["error"],
            "parent_not_found");
  EXPECT_EQ(patch_project(grand, json{{"parent_id", nullptr}}).status, 200);

  auto one = get("/api/requirements/projects/" + kid + q(), user_);
  ASSERT_EQ(one.status, 200) << one.body;
  EXPECT_EQ(one.value["project"]["parent_goal"], "ship");
}

TEST_F(BoardCatalog, TheListSaysWhetherADocumentExistsAndOneProjectCarriesIt) {
  std::string id = project("doc");
  auto saved = patch_project(id, json{{"goal", "north"}, {"doc", "## plan"}});
  ASSERT_EQ(saved.status, 200) << saved.body;
  EXPECT_EQ(saved.value["project"]["doc"], "## plan");
  auto list = get("/api/requirements/projects" + q(), user_);
  ASSERT_EQ(list.value["projects"].size(), 1u);
  EXPECT_EQ(list.value["projects"][0]["has_doc"], true);
  EXPECT_FALSE(list.value["projects"][0].contains("doc"));
  EXPECT_EQ(list.value["projects"][0]["viewer_can"]["edit"], true);
}

TEST_F(BoardCatalog, NetworksAreKeptApart) {
  std::string id = project("mine");
  EXPECT_EQ(
      get("/api/requirements/projects/" + id + "?network_id=" + other_network_, other_user_).status,
      404);
  EXPECT_EQ(get("/api/requirements/projects?network_id=" + other_network_, user_).status, 403);
  EXPECT_EQ(get("/api/requirements/tags?network_id=" + other_network_, user_).status, 403);
}

TEST_F(BoardCatalog, TagsGoAtMostFourLevelsDeep) {
  struct Case {
    const char* name;
    json parent;
    int status;
    json depth;
    const char* error;
  };
  const Case cases[] = {
      {"l1", nullptr, 201, 1, nullptr},
      {"l2", "l1", 201, 2, nullptr},
      {"l3", "l2", 201, 3, nullptr},
      {"l4", "l3", 201, 4, nullptr},
      {"l5", "l4", 400, nullptr, "tag_depth_exceeded"},
      {"l2", "l1", 409, nullptr, "tag_exists"},
      {"orphan", "ghost", 400, nullptr, "tag_parent_not_found"},
      {"", nullptr, 400, nullptr, "invalid_tag"},
      {"bad\x7f", nullptr, 400, nullptr, "invalid_tag"},
  };
  for (const auto& c : cases) {
    auto reply = create_tag(c.name, c.parent);
    EXPECT_EQ(reply.status, c.status) << c.name << ": " << reply.body;
    if (c.error) {
      EXPECT_EQ(reply.value["error"], c.error) << c.name;
    }
    if (c.status == 201) {
      EXPECT_EQ(reply.value["tag"]["depth"], c.depth) << c.name;
      EXPECT_EQ(reply.value["tag"]["parent_id"], c.parent) << c.name;
      EXPECT_EQ(reply.value["parent_registered"], false) << c.name;
    }
  }
  auto catalog = get("/api/requirements/tags" + q(), user_);
  ASSERT_EQ(catalog.status, 200) << catalog.body;
  EXPECT_EQ(catalog.value["tags"], json::array({"l1", "l2", "l3", "l4"}));
  EXPECT_EQ(catalog.value["parents"]["l4"], "l3");
  EXPECT_EQ(catalog.value["can_manage"], true);
}

TEST_F(BoardCatalog, ARenameIntoAnExistingTagMergesRowsCountsAndKeepsTheTargetColour) {
  std::string both = task(json::array({"a", "b"}));
  std::string only_a = task(json::array({"a", "z"}));
  task(json::array({"b"}));
  ASSERT_EQ(op(json{{"op", "color"}, {"tag", "b"}, {"color", "#AABBCC"}}).status, 200);
  ASSERT_EQ(op(json{{"op", "color"}, {"tag", "a"}, {"color", "#111111"}}).status, 200);

  auto renamed = op(json{{"op", "rename"}, {"from", "a"}, {"to", "b"}});
  ASSERT_EQ(renamed.status, 200) << renamed.body;
  EXPECT_EQ(renamed.value["affected"], 2);
  EXPECT_EQ(tags_of(both), json::array({"b"}));
  EXPECT_EQ(tags_of(only_a), json::array({"b", "z"}));
  auto catalog = get("/api/requirements/tags" + q(), user_).value;
  EXPECT_EQ(catalog["tags"], json::array({"b", "z"}));
  EXPECT_EQ(catalog["counts"]["b"], 3);
  EXPECT_EQ(catalog["colors"]["b"], "#aabbcc");
}

TEST_F(BoardCatalog, OpsRefuseWhatWouldBreakTheCatalog) {
  task(json::array({"a", "b"}));
  ASSERT_EQ(create_tag("kid", "a").status, 201);
  json many = json::array();
  for (int i = 0; i < 51; ++i) many.push_back("s" + std::to_string(i));
  struct Case {
    const char* what;
    json body;
    int status;
    const char* error;
  };
  const Case cases[] = {
      {"a rename to itself", json{{"op", "rename"}, {"from", "a"}, {"to", " a "}}, 400, "same_tag"},
      {"a rename of an unknown tag", json{{"op", "rename"}, {"from", "ghost"}, {"to", "x"}}, 404,
       "tag_not_found"},
      {"a bad target", json{{"op", "rename"}, {"from", "a"}, {"to", std::string(21, 'x')}}, 400,
       "invalid_tag"},
      {"a merge of 51", json{{"op", "merge"}, {"from", many}, {"to", "b"}}, 400, "invalid_tag_op"},
      {"a bad colour", json{{"op", "color"}, {"tag", "a"}, {"color", "red"}}, 400,
       "invalid_tag_color"},
      {"a parent under its own child", json{{"op", "reparent"}, {"tag", "a"}, {"parent", "kid"}},
       400, "tag_cycle"},
      {"an unknown op", json{{"op", "explode"}, {"tag", "a"}}, 400, "invalid_tag_op"},
  };
  for (const auto& c : cases) {
    auto reply = op(c.body);
    EXPECT_EQ(reply.status, c.status) << c.what << ": " << reply.body;
    EXPECT_EQ(reply.value["error"], c.error) << c.what;
  }
}

TEST_F(BoardCatalog, DeletingATagTakesItOffTasksAndLiftsItsChildren) {
  std::string id = task(json::array({"a", "b"}));
  ASSERT_EQ(create_tag("kid", "a").status, 201);
  auto deleted = op(json{{"op", "delete"}, {"tag", "a"}});
  ASSERT_EQ(deleted.status, 200) << deleted.body;
  EXPECT_EQ(deleted.value["affected"], 1);
  EXPECT_EQ(tags_of(id), json::array({"b"}));
  auto catalog = get("/api/requirements/tags" + q(), user_).value;
  EXPECT_EQ(catalog["tags"], json::array({"b", "kid"}));
  EXPECT_FALSE(catalog["parents"].contains("kid"));
}

TEST_F(BoardCatalog, AParentFoundOnlyOnTasksIsRegisteredWithItsFirstChild) {
  task(json::array({"loose"}));
  auto created = create_tag("kid", "loose");
  ASSERT_EQ(created.status, 201) << created.body;
  EXPECT_EQ(created.value["tag"]["depth"], 2);
  EXPECT_EQ(created.value["parent_registered"], true);
  auto again = create_tag("kid2", "loose");
  EXPECT_EQ(again.value["parent_registered"], false);
}

}  // namespace
}  // namespace tessiva
