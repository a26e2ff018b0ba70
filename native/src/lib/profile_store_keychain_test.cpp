// The profile commands over the real Secret Service store, on a throwaway
// keyring only (make test: dbus-run-session + gnome-keyring-daemon --unlock).
// Each test uses a service of its own, so parallel runs never meet.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#define SECRET_API_SUBJECT_TO_CHANGE
#include <libsecret/secret.h>

#include <random>

#include "lib/profile_activation.h"
#include "lib/hub_profile_credentials.h"
#include "lib/profile_commands.h"
#include "lib/profile_index_store.h"
#include "lib/profile_removal.h"
#include "lib/profile_session.h"
#include "lib/profile_test_fixtures.h"
#include "lib/voice_credentials.h"
#include "platform/secret_service/secret_service_store.h"

namespace ravo {
namespace {

// Decides whether the tests may touch the keyring on this bus. The variable set to exactly "1"
// overrides the address check. Otherwise "unix:path=/run/user/1000/bus", the usual login session,
// is refused, "unix:path=/tmp/dbus-x" is accepted, and an unset address is refused.
bool on_throwaway_session_bus() {
  const char* forced = ::getenv("RAVO_KEYCHAIN_TEST_BUS");
  if (forced != nullptr && std::string(forced) == "1") return true;
  const char* address = ::getenv("DBUS_SESSION_BUS_ADDRESS");
  if (address == nullptr) return false;
  const std::string a(address);
  return a.find("/run/user/") == std::string::npos && a.find("/tmp/dbus-") != std::string::npos;
}

// The process id separates parallel test processes; the random number separates the fixtures built
// within one process.
std::string unique_service() {
  std::random_device rd;
  return "top.pelmor.quillora.desktop.smoke.profiles-" + std::to_string(::getpid()) + "-" +
         std::to_string(rd());
}

class ProfileKeychainTest : public ::testing::Test {
 protected:
  // Skipping in SetUp keeps the test body from running. The members below are already constructed
  // by then, so the check guards the test bodies and not the store's constructor.
  void SetUp() override {
    if (!on_throwaway_session_bus())
      GTEST_SKIP() << "needs a private session bus with a throwaway keyring (make test)";
  }
  testing::ScopedDataRoot root_;
  platform::SecretServiceStore store_{unique_service()};
};

TEST_F(ProfileKeychainTest, SessionsRoundTripAndNoTokenReachesDisk) {
  // The token must be a string that would not turn up in a file by chance, since the test searches
  // the data root for it.
  const std::string token = "kc-token-" + std::to_string(::getpid());
  auto saved = save_desktop_profile(
      store_, R"({"profileId":"p","serverUrl":"https://h","token":")" + token + R"("})");
  ASSERT_TRUE(saved.ok()) << saved.error();
  EXPECT_EQ(read_profile_session_output(*saved)->token, token);
  auto switched = switch_active_profile(store_, "p");
  ASSERT_TRUE(switched.ok()) << switched.error();
  // Switching returns the same text as saving did, so the token read back from the keyring matches
  // the one stored.
  EXPECT_EQ(*switched, *saved);
  ASSERT_TRUE(save_voice_credentials(store_, "{\"voice\":1}").ok());
  EXPECT_EQ(*load_voice_credentials(store_), "{\"voice\":1}");

  // The search runs while the profile and the voice credentials are still stored, before the
  // removals below.
  for (const auto& entry : std::filesystem::recursive_directory_iterator(root_.root())) {
    if (entry.is_regular_file()) {
      EXPECT_EQ(testing::read_file(entry.path()).find(token), std::string::npos) << entry.path();
    }
  }

  ASSERT_TRUE(remove_desktop_profile(store_, "p").ok());
  // The token lives under the account "hub-profile-" plus the profile id, and removing the profile
  // must delete that item too.
  EXPECT_EQ(*store_.get("hub-profile-p"), std::nullopt);
  ASSERT_TRUE(clear_voice_credentials(store_).ok());
  // Clearing a second time, with nothing left to delete, must succeed as well.
  ASSERT_TRUE(clear_voice_credentials(store_).ok());
  EXPECT_EQ(*load_voice_credentials(store_), std::nullopt);
}

// gnome-keyring's internal interface makes a collection without a prompt; an
// item stored there and the collection locked again stands for a keyring
// whose unlock prompt was dismissed.
Result<void> plant_locked_item(const std::string& service, const std::string& account) {
  GError* error = nullptr;
  GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, &error);
  if (bus == nullptr) return Error("no bus");
  SecretService* secrets = secret_service_get_sync(SECRET_SERVICE_OPEN_SESSION, nullptr, &error);
  if (secrets == nullptr) {
    g_object_unref(bus);
    return Error("no service");
  }
  SecretValue* master = secret_value_new("pw", 2, "text/plain");
  GVariantBuilder properties;
  g_variant_builder_init(&properties, G_VARIANT_TYPE("a{sv}"));
  g_variant_builder_add(&properties, "{sv}", "org.freedesktop.Secret.Collection.Label",
                        g_variant_new_string(("locked-" + service).c_str()));
  // The "@" in the format takes the encoded secret as one ready-made value. The expected reply
  // type "(o)" turns a reply of another shape into an error, and -1 selects the default time-out.
  GVariant* reply = g_dbus_connection_call_sync(
      bus, "org.freedesktop.secrets", "/org/freedesktop/secrets",
      "org.gnome.keyring.InternalUnsupportedGuiltRiddenInterface", "CreateWithMasterPassword",
      g_variant_new("(a{sv}@(oayays))", &properties, secret_service_encode_dbus_secret(secrets, master)),
      G_VARIANT_TYPE("(o)"), G_DBUS_CALL_FLAGS_NONE, -1, nullptr, &error);
  secret_value_unref(master);
  std::string failure;
  if (reply != nullptr) {
    const gchar* path = nullptr;
    g_variant_get(reply, "(&o)", &path);
    // "&o" only borrows the path from the reply, so it is copied before the reply is released.
    const std::string collection = path;
    g_variant_unref(reply);
    // The table has no free functions and owns neither keys nor values; the strings need to live
    // only until the store call returns.
    GHashTable* attributes = g_hash_table_new(g_str_hash, g_str_equal);
    // The item is stored without a schema, so these two attributes are what identifies it: the
    // fixture's service and the account of the profile's token.
    g_hash_table_insert(attributes, const_cast<char*>("service"), const_cast<char*>(service.c_str()));
    g_hash_table_insert(attributes, const_cast<char*>("account"), const_cast<char*>(account.c_str()));
    SecretValue* value = secret_value_new("hidden", 6, "text/plain");
    const bool stored = secret_service_store_sync(secrets, nullptr, attributes, collection.c_str(), "locked",
                                                  value, nullptr, &error);
    secret_value_unref(value);
    g_hash_table_unref(attributes);
    if (stored) {
      const gchar* paths[] = {collection.c_str(), nullptr};
      gchar** locked_paths = nullptr;
      // The call returns how many objects it locked. Zero counts as a failure even without an
      // error, because an unlocked item would defeat the test.
      if (secret_service_lock_dbus_paths_sync(secrets, paths, nullptr, &locked_paths, &error) < 1) {
        failure = error ? error->message : "lock failed";
      }
      g_strfreev(locked_paths);
    } else {
      failure = error ? error->message : "store failed";
    }
  } else {
    failure = error ? error->message : "CreateWithMasterPassword failed";
  }
  // The message has been copied into failure by now, so the error can be released. An empty
  // failure means success.
  g_clear_error(&error);
  g_object_unref(secrets);
  g_object_unref(bus);
  if (!failure.empty()) return Error(failure);
  return ok();
}

TEST_F(ProfileKeychainTest, ALockedTokenIsAFailureNeverAMissingOne) {
  auto planted = plant_locked_item(store_.service(), "hub-profile-p");
  // The interface used for planting belongs to gnome-keyring, so another Secret Service provider
  // leads to a skip and not to a failed test.
  if (planted.is_error()) GTEST_SKIP() << "cannot make a locked collection: " << planted.error();
  {
    // The block ends the guard's lifetime before the profile commands below run. The index is
    // written directly, not through save_desktop_profile, so that the locked item is the one token
    // planted for "p".
    auto guard = lock_profile_registry(kProfileRegistryPoisonedText).release_value();
    ProfileIndex index;
    index.active_profile_id = "p";
    index.profiles.push_back({"p", "https://h", "", {}, {}, false, 1, 1});
    ASSERT_TRUE(save_profile_index(guard, index).ok());
  }
  // Taken before the commands run, to show that the failed removal leaves the index byte for byte
  // as it was.
  const std::string index_before = testing::read_file(root_.index());

  auto active = load_active_desktop_profile(store_);
  ASSERT_TRUE(active.is_error()) << "a locked token must not read as missing";
  EXPECT_TRUE(active.error().starts_with("Platform secure storage failure: ")) << active.error();
  auto switched = switch_active_profile(store_, "p");
  ASSERT_TRUE(switched.is_error());
  EXPECT_TRUE(switched.error().starts_with("Platform secure storage failure: ")) << switched.error();
  auto removed = remove_desktop_profile(store_, "p");
  ASSERT_TRUE(removed.is_error()) << "a locked token is not deleted, nor its entry";
  EXPECT_EQ(testing::read_file(root_.index()), index_before);
  // This function returns an optional with no error text, so a locked token yields no credentials
  // at all.
  EXPECT_EQ(resolve_profile_hub_credentials(store_, "p", std::nullopt), std::nullopt);
}

}  // namespace
}  // namespace ravo
