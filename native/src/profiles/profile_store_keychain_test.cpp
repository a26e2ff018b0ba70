// The profile commands over the real Secret Service store, on a throwaway
// keyring only (make test: dbus-run-session + gnome-keyring-daemon --unlock).
// Each test uses a service or accounts of its own, so parallel runs never
// meet. The locked keyring is profile_store_locked_keyring_test.cpp.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <random>

#include "platform/secret_service/keyring_test_support.h"
#include "platform/secret_service/secret_service_store.h"
#include "profiles/hub_profile_credentials.h"
#include "profiles/profile_activation.h"
#include "profiles/profile_commands.h"
#include "profiles/profile_files.h"
#include "profiles/profile_removal.h"
#include "profiles/profile_session.h"
#include "profiles/profile_test_fixtures.h"
#include "profiles/profile_update.h"
#include "profiles/storage_diagnostics.h"
#include "profiles/voice_credentials.h"
#include "storage/data_root.h"

namespace ravo::profiles {
namespace {

// The pid separates processes running at the same time, and the random number separates calls
// within one process and later runs that get the same pid.
std::string unique_suffix() {
  std::random_device rd;
  return std::to_string(::getpid()) + "-" + std::to_string(rd());
}

// Runs the commands against a service name made for one test. Outside a private session bus, SetUp
// skips the test, so its body never reaches the keyring of the person running it.
class ProfileKeychainTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!platform::keyring_test::on_throwaway_session_bus())
      GTEST_SKIP() << "needs a private session bus with a throwaway keyring (make test)";
  }
  testing::ScopedDataRoot root_;
  const std::string service_ = "top.pelmor.quillora.desktop.smoke.profiles-" + unique_suffix();
  // Members are built in declaration order, so service_ must stay above store_; the lambda keeps
  // its own copy of the name.
  platform::SecretServiceStore store_{[s = service_] { return s; }};
};

// Every file anywhere under the temporary home (the data root and whatever
// else a command may have put next to it) that holds `secret`.
std::vector<std::string> files_holding(const std::filesystem::path& top,
                                       const std::string& secret) {
  std::vector<std::string> found;
  std::error_code ec;
  // With the error_code forms, a directory that cannot be opened, or a failed step, gives the end
  // iterator, so the walk stops there and does not throw.
  for (auto it = std::filesystem::recursive_directory_iterator(top, ec);
       it != std::filesystem::recursive_directory_iterator(); it.increment(ec)) {
    if (it->is_regular_file(ec) &&
        ravo::testing::read_file(it->path()).find(secret) != std::string::npos) {
      found.push_back(it->path().string());
    }
  }
  return found;
}

TEST_F(ProfileKeychainTest, EveryCommandKeepsTokensOffTheDisk) {
  // The secrets are random and differ from each other, so a hit in a file names the command input
  // it came from.
  const std::string token = "kc-token-" + unique_suffix();
  const std::string second_token = "kc-second-" + unique_suffix();
  const std::string voice = "{\"voice\":\"" + unique_suffix() + "\"}";

  auto saved =
      save_desktop_profile(store_, R"({"profileId":"p","serverUrl":"https://h/","token":")" +
                                       token + R"(","networkId":"n"})");
  ASSERT_TRUE(saved.ok()) << saved.error();
  EXPECT_EQ(read_profile_session_output(*saved)->token, token) << "read back from the keychain";
  // Sent without an id, so the generated one has to be read out of the returned session. This save
  // also makes the second profile active, which gives the switch below something to change.
  auto other = save_desktop_profile(store_, R"({"serverUrl":"https://o","token":")" + second_token +
                                                R"("})");
  ASSERT_TRUE(other.ok()) << other.error();
  const std::string other_id = read_profile_session_output(*other)->profile_id;

  auto switched = switch_active_profile(store_, "p");
  ASSERT_TRUE(switched.ok()) << switched.error();
  // Switching back returns the same text as the save did, token included, so both build the
  // session alike.
  EXPECT_EQ(*switched, *saved);
  ASSERT_TRUE(update_desktop_profile("p", " https://h2/ ", std::string(" Work ")).ok());
  ASSERT_TRUE(mark_profile_requires_reauth(other_id, true).ok());
  ASSERT_TRUE(list_desktop_profiles().ok());
  auto active = load_active_desktop_profile(store_);
  // Two levels are checked: the call may fail, or succeed with no active profile. The message says
  // "null" in the second case, as there is no error text to show then.
  ASSERT_TRUE(active.ok() && active->has_value()) << (active.ok() ? "null" : active.error());
  EXPECT_EQ(read_profile_session_output(**active)->token, token);
  // The profile was marked for a new sign-in above and still loads.
  EXPECT_EQ(load_desktop_profile(store_, other_id).ok(), true);
  ASSERT_TRUE(write_desktop_profile_file("p", "cache/state.json", "{}").ok());
  ASSERT_TRUE(desktop_storage_diagnostics().ok());
  // With neither argument given, the credentials are those of the active profile, which is "p"
  // since the switch.
  auto credentials = resolve_profile_hub_credentials(store_, std::nullopt, std::nullopt);
  ASSERT_TRUE(credentials.has_value());
  EXPECT_EQ(credentials->token, token);
  ASSERT_TRUE(save_voice_credentials(store_, voice).ok());
  EXPECT_EQ(*load_voice_credentials(store_), voice);

  // The root is "{tmp}/.ravo/app", so two steps up is the temporary home itself.
  const std::filesystem::path home = root_.root().parent_path().parent_path();
  // The scan comes before the removals, which could take away the very files it has to look at.
  for (const std::string& secret : {token, second_token, voice}) {
    EXPECT_EQ(files_holding(home, secret), std::vector<std::string>()) << secret;
  }

  ASSERT_TRUE(remove_desktop_profile(store_, "p").ok());
  ASSERT_TRUE(remove_desktop_profile(store_, other_id).ok());
  EXPECT_EQ(*store_.get("hub-profile-p"), std::nullopt);
  EXPECT_EQ(*store_.get("hub-profile-" + other_id), std::nullopt);
  ASSERT_TRUE(clear_voice_credentials(store_).ok());
  // The second call finds nothing stored and must succeed as well.
  ASSERT_TRUE(clear_voice_credentials(store_).ok());
  EXPECT_EQ(*load_voice_credentials(store_), std::nullopt);
}

// The product's store asks for the service on every call, so the self-test
// gate decides per call whose items a command sees.
TEST_F(ProfileKeychainTest, SelfTestModeNeverSeesTheUsersItemsNorTheReverse) {
  platform::SecretServiceStore product(storage::keychain_service_name);
  // This store uses the product's service names, not the fixture's own, so the unique account
  // names are what keep parallel runs apart.
  const std::string smoke_account = "scope-smoke-" + unique_suffix();
  const std::string user_account = "scope-user-" + unique_suffix();

  root_.env()
      .set("RAVO_PACKAGED_SMOKE", "1")
      .set("RAVO_PACKAGED_SMOKE_ROOT", root_.root().string());
  ASSERT_TRUE(product.set(smoke_account, "smoke").ok());
  // Only the switch variable is cleared. The root variable stays set, so setting the switch again
  // further down is enough to reopen the gate.
  root_.env().unset("RAVO_PACKAGED_SMOKE");
  EXPECT_EQ(*product.get(smoke_account), std::nullopt) << "gate closed: the smoke item is not seen";
  ASSERT_TRUE(product.set(user_account, "user").ok());
  root_.env().set("RAVO_PACKAGED_SMOKE", "1");
  EXPECT_EQ(*product.get(user_account), std::nullopt) << "gate open: the user's item is not seen";
  // False reports that no such item was found, which is a success and not an error.
  EXPECT_FALSE(*product.remove(user_account)) << "nor deleted";
  EXPECT_EQ(*product.get(smoke_account), "smoke");
  // Each item has to be removed in the gate state in which it was stored, since the other state
  // does not see it.
  EXPECT_TRUE(*product.remove(smoke_account));
  root_.env().unset("RAVO_PACKAGED_SMOKE");
  // Reading the value again shows that the removal tried with the gate open left it alone.
  EXPECT_EQ(*product.get(user_account), "user");
  EXPECT_TRUE(*product.remove(user_account));
}

}  // namespace
}  // namespace ravo::profiles
