// The profile rows end to end: arguments in, the answer forms out (a JSON
// string holding the record text, a string or null, or null).
#include "app/profile_bindings.h"

#include <gtest/gtest.h>

#include "app/app_handle.h"
#include "app/bindings_test_fixture.h"
#include "app/command_bindings.h"
#include "app/command_table.h"
#include "app/invocation.h"
#include "common/executor.h"
#include "desktop/tray_model_state.h"
#include "platform/headless/headless_platform.h"
#include "profiles/profile_test_fixtures.h"

namespace ravo {
namespace {

// Each test gets its own headless application, data root and a clock fixed at 1700000000, so the
// expected timestamps can be written out in full.
class ProfileBindingsTest : public ::testing::Test {
 protected:
  ProfileBindingsTest()
      : executor_(1, 1), app_(testing::headless_app_handle(desktop_, tray_model_, executor_)) {}

  Answer run(std::string_view name, std::string_view payload_json) {
    return testing::run_command_row(app_, name, payload_json);
  }

  // Declared first and so destroyed last: the data root outlasts the executor and the application
  // that may still use it.
  profiles::testing::ScopedDataRoot root_;
  profiles::testing::FakeProfileClock clock_{1700000000};
  platform::headless::HeadlessPlatform desktop_;
  desktop::TrayModelState tray_model_;
  Executor executor_;
  // Built from the three members above it, so it has to stay below them: members are initialised
  // in declaration order.
  AppHandle app_;
};

TEST_F(ProfileBindingsTest, EveryProfileRowHasItsBinder) {
  for (std::string_view name :
       {"save_desktop_profile", "list_desktop_profiles", "switch_desktop_profile",
        "load_desktop_profile", "remove_desktop_profile", "update_desktop_profile",
        "load_active_desktop_profile", "mark_desktop_profile_requires_reauth",
        "read_desktop_profile_file", "write_desktop_profile_file", "desktop_storage_diagnostics",
        "save_voice_credentials", "load_voice_credentials", "clear_voice_credentials"}) {
    const CommandRow* row = find_command(name);
    // ASSERT, not EXPECT, because the next line reads through the pointer.
    ASSERT_NE(row, nullptr) << name;
    // A row can be found by name and still point at the shared placeholder binder; comparing the
    // function pointers catches a command that was listed but not bound.
    EXPECT_NE(row->sync, &bind_unavailable_sync) << name;
  }
}

TEST_F(ProfileBindingsTest, AnswersTravelInTheirForms) {
  // No active profile is an ordinary null answer, not an error.
  EXPECT_EQ(run("load_active_desktop_profile", "{}").body(), "null");

  // sessionJson is JSON text inside a JSON string, hence the escaped quotes; the session leaves
  // out three optional members.
  const Answer saved = run(
      "save_desktop_profile",
      R"({"sessionJson":"{\"profileId\":\"p\",\"serverUrl\":\"https://h/\",\"token\":\"t\"}"})");
  ASSERT_TRUE(saved.ok()) << saved.error_text();
  const std::string session =
      R"({"profileId":"p","serverUrl":"https://h","token":"t","networkId":null,"username":"","displayName":null})";
  EXPECT_EQ(saved.body(), json_string_literal(session));
  // No switch has been made yet, so this also shows that saving made the profile the active one.
  EXPECT_EQ(run("load_active_desktop_profile", "{}").body(), json_string_literal(session));
  EXPECT_EQ(run("switch_desktop_profile", R"({"profileId":"p"})").body(),
            json_string_literal(session));
  EXPECT_EQ(run("load_desktop_profile", R"({"profileId":"p"})").body(),
            json_string_literal(session));

  // Run before the listing, together with the update below, so that one comparison there covers
  // both changes.
  EXPECT_EQ(
      run("mark_desktop_profile_requires_reauth", R"({"profileId":"p","required":true})").body(),
      "null");
  EXPECT_EQ(run("update_desktop_profile",
                R"({"profileId":"p","serverUrl":"https://z","displayName":null})")
                .body(),
            "null");
  // The listing shows the new address and the reauth flag but leaves the token out.
  EXPECT_EQ(run("list_desktop_profiles", "{}").body(),
            json_string_literal(
                R"({"schema_version":1,"active_profile_id":"p","profiles":[{"profileId":"p",)"
                R"("serverUrl":"https://z","username":"","networkId":null,"displayName":null,)"
                R"("requiresReauth":true,"createdAt":1700000000,"updatedAt":1700000000}]})"));

  // Has to come before the write: a file that does not exist yet reads as null.
  EXPECT_EQ(run("read_desktop_profile_file", R"({"profileId":"p","relativePath":"w.json"})").body(),
            "null");
  EXPECT_EQ(run("write_desktop_profile_file",
                R"({"profileId":"p","relativePath":"w.json","contents":"{}"})")
                .body(),
            "null");
  // Contents travel as text, so the two characters {} come back inside quotes and not as an
  // object.
  EXPECT_EQ(run("read_desktop_profile_file", R"({"profileId":"p","relativePath":"w.json"})").body(),
            "\"{}\"");
  EXPECT_TRUE(run("desktop_storage_diagnostics", "{}").ok());

  EXPECT_EQ(run("load_voice_credentials", "{}").body(), "null");
  EXPECT_EQ(run("save_voice_credentials", R"({"json":"{\"k\":1}"})").body(), "null");
  EXPECT_EQ(run("load_voice_credentials", "{}").body(), json_string_literal(R"({"k":1})"));
  EXPECT_EQ(run("clear_voice_credentials", "{}").body(), "null");

  EXPECT_EQ(run("remove_desktop_profile", R"({"profileId":"p"})").body(), "null");
  // Asking for a removed profile by its id is an error, unlike the null for no active profile.
  EXPECT_EQ(run("load_desktop_profile", R"({"profileId":"p"})").error_text(), "profile not found");
}

TEST_F(ProfileBindingsTest, ArgumentErrorsStopBeforeTheBody) {
  EXPECT_EQ(run("write_desktop_profile_file", R"({"profileId":"p","relativePath":"w.json"})")
                .error_text(),
            "invalid args `contents` for command `write_desktop_profile_file`: command "
            "write_desktop_profile_file missing required key contents");
  // The data root was not even created, so the write body did not run.
  EXPECT_FALSE(std::filesystem::exists(root_.root()));
  EXPECT_EQ(run("save_voice_credentials", R"({"json":5})").error_text(),
            "invalid args `json` for command `save_voice_credentials`: invalid type: integer `5`, "
            "expected a "
            "string");
  // A number is refused, not turned into text, and the secret store saw no call at all.
  EXPECT_TRUE(desktop_.secrets.calls().empty());
}

}  // namespace
}  // namespace ravo
