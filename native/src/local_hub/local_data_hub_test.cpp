// Backing up and deleting the local Hub's data around a real stand-in Hub.
#include <ctime>
#include <filesystem>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "local_hub/hub_child.h"
#include "local_hub/local_admin_bootstrap.h"
#include "local_hub/local_data_commands.h"
#include "local_hub/local_hub_result.h"
#include "local_hub/local_hub_supervisor.h"
#include "local_hub/testing/hub_fixtures.h"
#include "local_hub/testing/hub_test_env.h"

namespace ravo::local_hub {
namespace {

using testing::HubTestEnv;
using testing::start_local_hub_ok;

std::string status_state() {
  auto text = local_hub_status();
  return text.ok() ? read_local_hub_result(*text)->state : text.error();
}

TEST(LocalHubBackupCommand, CopiesWithoutARestartWhenNothingIsSupervised) {
  HubTestEnv env;
  start_local_hub_ok(env);
  ASSERT_TRUE(stop_local_hub().ok());
  auto answer = backup_local_hub_data(env.secrets());
  ASSERT_TRUE(answer.ok()) << answer.error();
  const auto j = nlohmann::ordered_json::parse(*answer);
  ASSERT_EQ(j.size(), 2u);
  EXPECT_EQ(j.begin().key(), "path");
  EXPECT_EQ(j["restarted"], false);
  const std::string path = j["path"];
  EXPECT_TRUE(std::filesystem::path(path).filename().string().starts_with("local-hub-")) << path;
  for (const char* file : {"config.json", "data/tessiva.db", "logs/tessiva.log"}) {
    EXPECT_TRUE(std::filesystem::exists(path + "/" + file)) << file;
  }
  EXPECT_EQ(status_state(), "stopped");
}

TEST(LocalHubBackupCommand, RestartsASupervisedHubAroundTheCopy) {
  HubTestEnv env;
  const LocalHubResult first = start_local_hub_ok(env);
  auto answer = backup_local_hub_data(env.secrets());
  ASSERT_TRUE(answer.ok()) << answer.error();
  EXPECT_EQ(nlohmann::json::parse(*answer)["restarted"], true);
  auto status = read_local_hub_result(*local_hub_status());
  EXPECT_EQ(status->state, "running");
  EXPECT_NE(status->pid, first.pid);
  EXPECT_FALSE(process_alive(static_cast<std::int64_t>(*first.pid)));

  // A backup of the same second is refused; the Hub is started again all
  // the same. The names of the next minute are taken too, so that the
  // refusal does not depend on how long stopping the Hub takes.
  const std::time_t now = std::time(nullptr);
  for (std::time_t t = now; t <= now + 60; ++t) {
    std::filesystem::create_directories(fmt::format("{}/local-hub-{}", env.paths().backups, t));
  }
  auto refused = backup_local_hub_data(env.secrets());
  ASSERT_TRUE(refused.is_error());
  EXPECT_EQ(refused.error(), "local Hub backup destination already exists; retry in one second");
  EXPECT_EQ(status_state(), "running");
}

TEST(LocalHubDeleteCommand, OnlyTheExactPhraseDeletes) {
  HubTestEnv env;
  const LocalHubResult first = start_local_hub_ok(env);
  for (const char* phrase : {"delete local workspace", "DELETE LOCAL WORKSPACE ",
                             " DELETE LOCAL WORKSPACE", "DELETE  LOCAL WORKSPACE", ""}) {
    SCOPED_TRACE(phrase);
    auto refused = delete_local_hub_data(env.secrets(), phrase);
    ASSERT_TRUE(refused.is_error());
    EXPECT_EQ(refused.error(), "exact local-data deletion confirmation is required");
  }
  EXPECT_EQ(status_state(), "running");
  EXPECT_TRUE(process_alive(static_cast<std::int64_t>(*first.pid)));
  EXPECT_FALSE(std::filesystem::exists(env.paths().backups));
}

TEST(LocalHubDeleteCommand, RemovesTheDataTheProfileAndBothSecretsAfterABackup) {
  HubTestEnv env;
  const LocalHubResult first = start_local_hub_ok(env);
  const std::string token_account = "hub-profile-local-workspace";
  ASSERT_TRUE(env.secrets().peek(token_account).has_value());

  auto answer = delete_local_hub_data(env.secrets(), "DELETE LOCAL WORKSPACE");
  ASSERT_TRUE(answer.ok()) << answer.error();
  const std::string backup = *answer;
  EXPECT_TRUE(std::filesystem::exists(backup + "/data/tessiva.db")) << backup;
  EXPECT_FALSE(std::filesystem::exists(env.paths().hub_dir));
  EXPECT_FALSE(env.secrets().peek(token_account).has_value());
  EXPECT_FALSE(env.secrets().peek(kBootstrapPasswordAccount).has_value());
  EXPECT_EQ(*load_local_workspace_session(env.secrets()), std::nullopt);
  EXPECT_EQ(status_state(), "not_provisioned");
  EXPECT_FALSE(process_alive(static_cast<std::int64_t>(*first.pid)));

  // Nothing left to delete: refused before anything is removed.
  ASSERT_TRUE(env.secrets().set(kBootstrapPasswordAccount, "kept").ok());
  auto again = delete_local_hub_data(env.secrets(), "DELETE LOCAL WORKSPACE");
  ASSERT_TRUE(again.is_error());
  EXPECT_EQ(again.error(), "local Hub has no data to back up");
  EXPECT_EQ(env.secrets().peek(kBootstrapPasswordAccount), "kept");

  // The next start begins on fresh data and registers anew.
  const LocalHubResult fresh = start_local_hub_ok(env);
  EXPECT_EQ(fresh.state, "running");
  EXPECT_NE(env.secrets().peek(kBootstrapPasswordAccount), "kept");
}

}  // namespace
}  // namespace ravo::local_hub
