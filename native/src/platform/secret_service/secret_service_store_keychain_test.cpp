// Runs against a Secret Service on the session bus, and only against a
// throwaway one: make test starts a private bus with a fresh gnome-keyring
// (dbus-run-session + gnome-keyring-daemon --unlock). A test run from a
// desktop session would otherwise read and write the user's own keyring, so
// the tests skip unless the bus is a private one (see
// on_throwaway_session_bus). The "no bus" case runs in a child process, since
// GDBus keeps the first session bus connection for the process's lifetime.
#include "platform/secret_service/secret_service_store.h"

// The D-Bus level calls (secret-paths.h) that set up a locked collection.
#define SECRET_API_SUBJECT_TO_CHANGE
#include <libsecret/secret.h>

#include <gio/gio.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstdio>
#include <random>
#include <string>

namespace ravo::platform {
namespace {

// dbus-run-session listens under a temporary directory ("unix:tmpdir=/tmp"
// in Debian's session.conf); a login session's bus lives in /run/user/UID.
// RAVO_KEYCHAIN_TEST_BUS=1 asserts by hand that the bus is a throwaway one.
bool on_throwaway_session_bus() {
  const char* forced = ::getenv("RAVO_KEYCHAIN_TEST_BUS");
  if (forced != nullptr && std::string(forced) == "1") return true;
  const char* address = ::getenv("DBUS_SESSION_BUS_ADDRESS");
  if (address == nullptr || *address == '\0') return false;
  std::string a(address);
  return a.find("/run/user/") == std::string::npos && a.find("/tmp/dbus-") != std::string::npos;
}

std::string unique_suffix() {
  std::random_device rd;
  return std::to_string(::getpid()) + "-" + std::to_string(rd());
}

class SecretServiceStoreTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!on_throwaway_session_bus())
      GTEST_SKIP() << "needs a private session bus with a throwaway keyring (make test)";
  }
  // A service of its own per test, so that parallel runs never meet.
  SecretServiceStore store_{"top.pelmor.quillora.desktop.smoke.test-" + unique_suffix()};
};

TEST_F(SecretServiceStoreTest, SetGetOverwriteRemove) {
  const std::string account = "hub-profile-0b6b2f0e";
  EXPECT_EQ(*store_.get(account), std::nullopt);
  EXPECT_FALSE(*store_.remove(account)) << "removing a missing item is not an error";

  ASSERT_TRUE(store_.set(account, "token-1").ok());
  EXPECT_EQ(*store_.get(account), "token-1");
  ASSERT_TRUE(store_.set(account, "token-2").ok());
  EXPECT_EQ(*store_.get(account), "token-2") << "set overwrites the existing item";

  ASSERT_TRUE(store_.set("voice-asr-v1", "voice").ok());
  EXPECT_TRUE(*store_.remove(account));
  EXPECT_EQ(*store_.get(account), std::nullopt);
  EXPECT_EQ(*store_.get("voice-asr-v1"), "voice") << "accounts are separate items";
  EXPECT_TRUE(*store_.remove("voice-asr-v1"));
}

TEST_F(SecretServiceStoreTest, PasswordsKeepTheirExactBytes) {
  for (std::string password : {std::string("密码 ✓"), std::string("a\0b", 3), std::string(),
                               std::string(4096, 'x')}) {
    ASSERT_TRUE(store_.set("voice-asr-v1", password).ok());
    EXPECT_EQ(*store_.get("voice-asr-v1"), password);
  }
  EXPECT_TRUE(*store_.remove("voice-asr-v1"));
}

TEST_F(SecretServiceStoreTest, ServicesDoNotSeeEachOthersItems) {
  SecretServiceStore other("top.pelmor.quillora.desktop.smoke.other-" + unique_suffix());
  ASSERT_TRUE(store_.set("active-hub-session", "mine").ok());
  EXPECT_EQ(*other.get("active-hub-session"), std::nullopt);
  EXPECT_FALSE(*other.remove("active-hub-session"));
  EXPECT_EQ(*store_.get("active-hub-session"), "mine");
  EXPECT_TRUE(*store_.remove("active-hub-session"));
}

// Writes an item straight through libsecret, with bytes our store would never
// write, under the store's service.
void store_raw(const std::string& service, const std::string& account, const std::string& bytes) {
  SecretService* secret_service = secret_service_get_sync(SECRET_SERVICE_OPEN_SESSION, nullptr, nullptr);
  ASSERT_NE(secret_service, nullptr);
  GHashTable* attributes = g_hash_table_new(g_str_hash, g_str_equal);
  g_hash_table_insert(attributes, const_cast<char*>("service"), const_cast<char*>(service.c_str()));
  g_hash_table_insert(attributes, const_cast<char*>("account"), const_cast<char*>(account.c_str()));
  SecretValue* value = secret_value_new(bytes.data(), static_cast<gssize>(bytes.size()),
                                        "application/octet-stream");
  GError* error = nullptr;
  ASSERT_TRUE(secret_service_store_sync(secret_service, nullptr, attributes, SECRET_COLLECTION_DEFAULT,
                                        "raw", value, nullptr, &error))
      << (error ? error->message : "");
  secret_value_unref(value);
  g_hash_table_unref(attributes);
  g_object_unref(secret_service);
}

TEST_F(SecretServiceStoreTest, APasswordThatIsNotUtf8IsAnError) {
  store_raw(store_.service(), "voice-asr-v1", "\xff\xfe");
  EXPECT_EQ(store_.get("voice-asr-v1").error(), "Data is not UTF-8 encoded");
  EXPECT_TRUE(*store_.remove("voice-asr-v1"));
}

// gnome-keyring's internal interface makes and unlocks collections without a
// prompt; its absence (another Secret Service) skips the test.
Result<std::string> create_locked_collection_with_item(const std::string& service,
                                                       const std::string& account) {
  GError* error = nullptr;
  GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, &error);
  if (bus == nullptr) return Error("no bus");
  SecretService* secret_service = secret_service_get_sync(SECRET_SERVICE_OPEN_SESSION, nullptr, &error);
  if (secret_service == nullptr) return Error("no service");

  // The master password travels as a secret of the service's session.
  SecretValue* master = secret_value_new("pw", 2, "text/plain");
  GVariant* encoded = secret_service_encode_dbus_secret(secret_service, master);
  GVariantBuilder properties;
  g_variant_builder_init(&properties, G_VARIANT_TYPE("a{sv}"));
  g_variant_builder_add(&properties, "{sv}", "org.freedesktop.Secret.Collection.Label",
                        g_variant_new_string(("locked-" + service).c_str()));
  GVariant* reply = g_dbus_connection_call_sync(
      bus, "org.freedesktop.secrets", "/org/freedesktop/secrets",
      "org.gnome.keyring.InternalUnsupportedGuiltRiddenInterface", "CreateWithMasterPassword",
      g_variant_new("(a{sv}@(oayays))", &properties, encoded), G_VARIANT_TYPE("(o)"),
      G_DBUS_CALL_FLAGS_NONE, -1, nullptr, &error);
  secret_value_unref(master);
  if (reply == nullptr) {
    std::string text = error ? error->message : "CreateWithMasterPassword failed";
    g_clear_error(&error);
    g_object_unref(secret_service);
    g_object_unref(bus);
    return Error(text);
  }
  const gchar* path = nullptr;
  g_variant_get(reply, "(&o)", &path);
  std::string collection_path = path;
  g_variant_unref(reply);

  GHashTable* attributes = g_hash_table_new(g_str_hash, g_str_equal);
  g_hash_table_insert(attributes, const_cast<char*>("service"), const_cast<char*>(service.c_str()));
  g_hash_table_insert(attributes, const_cast<char*>("account"), const_cast<char*>(account.c_str()));
  SecretValue* value = secret_value_new("hidden", 6, "text/plain");
  bool stored = secret_service_store_sync(secret_service, nullptr, attributes, collection_path.c_str(),
                                          "in a locked collection", value, nullptr, &error);
  secret_value_unref(value);
  g_hash_table_unref(attributes);
  if (!stored) {
    std::string text = error ? error->message : "store failed";
    g_clear_error(&error);
    g_object_unref(secret_service);
    g_object_unref(bus);
    return Error(text);
  }
  const gchar* paths[] = {collection_path.c_str(), nullptr};
  gchar** locked_paths = nullptr;
  gint locked =
      secret_service_lock_dbus_paths_sync(secret_service, paths, nullptr, &locked_paths, &error);
  g_strfreev(locked_paths);
  g_object_unref(secret_service);
  g_object_unref(bus);
  if (locked < 1) {
    std::string text = error ? error->message : "lock failed";
    g_clear_error(&error);
    return Error(text);
  }
  return collection_path;
}

TEST_F(SecretServiceStoreTest, ALockedItemIsAFailureNotAMissingItem) {
  auto collection = create_locked_collection_with_item(store_.service(), "local-hub-bootstrap-password");
  if (collection.is_error()) GTEST_SKIP() << "cannot make a locked collection: " << collection.error();

  auto got = store_.get("local-hub-bootstrap-password");
  ASSERT_TRUE(got.is_error()) << "a locked item must not read as missing";
  EXPECT_EQ(got.error(), "Platform secure storage failure: the item is locked");
  auto removed = store_.remove("local-hub-bootstrap-password");
  ASSERT_TRUE(removed.is_error());
  EXPECT_EQ(removed.error(), "Platform secure storage failure: the item is locked");
}

// The child of a death test is a fresh process ("threadsafe" style re-runs
// the binary), so it has no cached bus connection of its own.
TEST(SecretServiceStoreWithoutBus, EveryCallFailsWithCouldNotAccess) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  auto run = [] {
    ::setenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/ravo-no-bus", 1);
    ::unsetenv("DISPLAY");  // no autolaunch of a bus either
    SecretServiceStore store("top.pelmor.quillora.desktop.smoke");
    const std::string prefix = "Couldn't access platform secure storage: ";
    auto got = store.get("voice-asr-v1");
    auto set = store.set("voice-asr-v1", "x");
    auto removed = store.remove("voice-asr-v1");
    bool all = got.is_error() && got.error().rfind(prefix, 0) == 0 && set.is_error() &&
               set.error().rfind(prefix, 0) == 0 && removed.is_error() &&
               removed.error().rfind(prefix, 0) == 0;
    if (!all) {
      fprintf(stderr, "unexpected: %s | %s | %s\n", got.is_error() ? got.error().c_str() : "(value)",
              set.is_error() ? set.error().c_str() : "(ok)",
              removed.is_error() ? removed.error().c_str() : "(value)");
    }
    ::_exit(all ? 0 : 1);
  };
  EXPECT_EXIT(run(), ::testing::ExitedWithCode(0), "");
}

}  // namespace
}  // namespace ravo::platform
