// Runs against a Secret Service on the session bus, and only against a
// throwaway one: make test starts a private bus with a fresh gnome-keyring
// (dbus-run-session + gnome-keyring-daemon --unlock). A test run from a
// desktop session would otherwise read and write the user's own keyring, so
// the tests skip unless the bus is a private one (see
// on_throwaway_session_bus). The cases without a usable bus run in a child
// process, since GDBus keeps the first session bus connection for the
// process's lifetime. A locked keyring has a binary and a keyring of its own
// (secret_service_store_locked_keyring_test.cpp): here a display may be up,
// and an unlock prompt on it would wait for a click.
#include "platform/secret_service/secret_service_store.h"

#include <gio/gio.h>
#include <gtest/gtest.h>
#include <libsecret/secret.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <functional>
#include <optional>
#include <random>
#include <string>

#include "platform/secret_service/keyring_test_support.h"
#include "testing/scoped_env.h"
#include "testing/temp_dir.h"

namespace ravo::platform {
namespace {

std::string unique_suffix() {
  std::random_device rd;
  return std::to_string(::getpid()) + "-" + std::to_string(rd());
}

SecretServiceStore::ServiceName fixed(std::string service) {
  return [service] { return service; };
}

void plant(const std::string& service, const std::string& account, const std::string& bytes,
           const char* collection = SECRET_COLLECTION_DEFAULT) {
  auto planted = keyring_test::plant_item(service, account, bytes, collection);
  ASSERT_TRUE(planted.ok()) << planted.error();
}

using keyring_test::count_items;

class SecretServiceStoreTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!keyring_test::on_throwaway_session_bus())
      GTEST_SKIP() << "needs a private session bus with a throwaway keyring (make test)";
  }
  // A service of its own per test, so that parallel runs never meet.
  const std::string service_ = "top.pelmor.quillora.desktop.smoke.test-" + unique_suffix();
  SecretServiceStore store_{fixed(service_)};
};

TEST_F(SecretServiceStoreTest, SetGetOverwriteRemove) {
  const std::string account = "hub-profile-0b6b2f0e";
  EXPECT_EQ(*store_.get(account), std::nullopt);
  EXPECT_FALSE(*store_.remove(account)) << "removing a missing item is not an error";

  ASSERT_TRUE(store_.set(account, "token-1").ok());
  EXPECT_EQ(*store_.get(account), "token-1");
  ASSERT_TRUE(store_.set(account, "token-2").ok());
  EXPECT_EQ(*store_.get(account), "token-2") << "set overwrites the existing item";
  EXPECT_EQ(count_items(service_, account), 1) << "two stores leave one item";

  ASSERT_TRUE(store_.set("voice-asr-v1", "voice").ok());
  EXPECT_TRUE(*store_.remove(account));
  EXPECT_FALSE(*store_.remove(account)) << "the second remove finds nothing";
  EXPECT_EQ(*store_.get(account), std::nullopt);
  EXPECT_EQ(*store_.get("voice-asr-v1"), "voice") << "accounts are separate items";
  EXPECT_TRUE(*store_.remove("voice-asr-v1"));
}

TEST_F(SecretServiceStoreTest, PasswordsKeepTheirExactBytes) {
  for (const std::string& password :
       {std::string("密码 ✓"), std::string("a\0b", 3), std::string(), std::string(8192, 'x')}) {
    ASSERT_TRUE(store_.set("voice-asr-v1", password).ok());
    auto got = store_.get("voice-asr-v1");
    ASSERT_TRUE(got.ok()) << got.error();
    EXPECT_EQ(*got, password) << password.size() << " bytes";
  }
  EXPECT_TRUE(*store_.remove("voice-asr-v1"));
}

TEST_F(SecretServiceStoreTest, ServicesDoNotSeeEachOthersItems) {
  SecretServiceStore other(fixed("top.pelmor.quillora.desktop.smoke.other-" + unique_suffix()));
  ASSERT_TRUE(store_.set("active-hub-session", "mine").ok());
  EXPECT_EQ(*other.get("active-hub-session"), std::nullopt);
  EXPECT_FALSE(*other.remove("active-hub-session"));
  EXPECT_EQ(*store_.get("active-hub-session"), "mine");
  EXPECT_TRUE(*store_.remove("active-hub-session"));
}

TEST_F(SecretServiceStoreTest, TheServiceIsAskedForOnEveryCall) {
  std::string current = service_ + ".a";
  SecretServiceStore switching([&current] { return current; });
  ASSERT_TRUE(switching.set("voice-asr-v1", "under a").ok());
  current = service_ + ".b";
  EXPECT_EQ(*switching.get("voice-asr-v1"), std::nullopt);
  ASSERT_TRUE(switching.set("voice-asr-v1", "under b").ok());
  current = service_ + ".a";
  EXPECT_EQ(*switching.get("voice-asr-v1"), "under a");
  EXPECT_TRUE(*switching.remove("voice-asr-v1"));
  current = service_ + ".b";
  EXPECT_TRUE(*switching.remove("voice-asr-v1"));
}

TEST_F(SecretServiceStoreTest, APasswordThatIsNotUtf8IsAnError) {
  plant(service_, "voice-asr-v1", "\xff\xfe");
  EXPECT_EQ(store_.get("voice-asr-v1").error(), "Data is not UTF-8 encoded");
  EXPECT_TRUE(*store_.remove("voice-asr-v1"));
}

TEST_F(SecretServiceStoreTest, AStaleCopyInAnotherCollectionGoesWithTheNextSet) {
  const std::string account = "hub-profile-stale";
  plant(service_, account, "stale-token", SECRET_COLLECTION_SESSION);
  ASSERT_TRUE(store_.set(account, "fresh-token").ok());
  EXPECT_EQ(*store_.get(account), "fresh-token");
  EXPECT_EQ(count_items(service_, account), 1);
  EXPECT_TRUE(*store_.remove(account));
}

TEST_F(SecretServiceStoreTest, DifferingCopiesAreAnErrorNotAGuess) {
  const std::string account = "hub-profile-twice";
  plant(service_, account, "one");
  plant(service_, account, "two", SECRET_COLLECTION_SESSION);
  EXPECT_EQ(store_.get(account).error(), "Entry is matched by 2 credentials: " + account);
  plant(service_, account, "two");  // replaces "one" in the default collection
  EXPECT_EQ(*store_.get(account), "two") << "equal copies are one answer";
  EXPECT_TRUE(*store_.remove(account));
  EXPECT_EQ(count_items(service_, account), 0) << "remove deletes every copy";
}

// The simple password API follows SECRET_BACKEND (a local file, inside a
// Flatpak by default) where the service calls never look: a switch to it
// would lose every token stored before.
TEST_F(SecretServiceStoreTest, TheFileBackendVariablesChangeNothing) {
  testing::TempDir dir;
  const std::filesystem::path file = dir / "keyring.file";
  testing::ScopedEnv env;
  env.set("SECRET_BACKEND", "file")
      .set("SECRET_FILE_TEST_PATH", file.string())
      .set("SECRET_FILE_TEST_PASSWORD", "file-pw");
  ASSERT_TRUE(store_.set("voice-asr-v1", "where?").ok());
  EXPECT_EQ(*store_.get("voice-asr-v1"), "where?");
  EXPECT_EQ(count_items(service_, "voice-asr-v1"), 1);
  EXPECT_TRUE(*store_.remove("voice-asr-v1"));
  EXPECT_FALSE(std::filesystem::exists(file));
}

// Runs the three operations in a child process set up by `prepare` (given
// an empty scratch directory; it returns its own clean-up) and expects each
// to fail with `expected`.
using Prepare = std::function<void()> (*)(const std::string& scratch);

void expect_every_call_fails_with(Prepare prepare, const char* expected) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  auto run = [&] {
    std::optional<testing::TempDir> scratch(std::in_place);
    std::function<void()> clean_up = prepare(scratch->str());
    SecretServiceStore store(fixed("top.pelmor.quillora.desktop.smoke"));
    auto got = store.get("voice-asr-v1");
    auto set = store.set("voice-asr-v1", "x");
    auto removed = store.remove("voice-asr-v1");
    const std::string texts[] = {got.is_error() ? got.error() : "(value)",
                                 set.is_error() ? set.error() : "(ok)",
                                 removed.is_error() ? removed.error() : "(value)"};
    bool all = true;
    for (const std::string& text : texts) {
      if (text != expected) {
        std::fprintf(stderr, "unexpected: %s\n", text.c_str());
        all = false;
      }
    }
    clean_up();
    scratch.reset();
    ::_exit(all ? 0 : 1);
  };
  EXPECT_EXIT(run(), ::testing::ExitedWithCode(0), "") << expected;
}

TEST(SecretServiceStoreWithoutService, NoBusAtAll) {
  expect_every_call_fails_with(
      [](const std::string& scratch) -> std::function<void()> {
        ::unsetenv("DBUS_SESSION_BUS_ADDRESS");
        ::unsetenv("DISPLAY");  // no autolaunch of a bus either
        ::unsetenv("WAYLAND_DISPLAY");
        // GLib falls back to $XDG_RUNTIME_DIR/bus: point it at an empty place.
        ::setenv("XDG_RUNTIME_DIR", scratch.c_str(), 1);
        return [] {};
      },
      "Couldn't access platform secure storage: Cannot autolaunch D-Bus without X11 $DISPLAY");
}

TEST(SecretServiceStoreWithoutService, ABusWithoutASecretService) {
  expect_every_call_fails_with(
      [](const std::string& scratch) -> std::function<void()> {
        // A private bus whose only service directory is empty; up, it is the
        // session bus (DBUS_SESSION_BUS_ADDRESS) of this process.
        GTestDBus* bus = g_test_dbus_new(G_TEST_DBUS_NONE);
        g_test_dbus_add_service_dir(bus, scratch.c_str());
        g_test_dbus_up(bus);
        return [bus] {
          g_test_dbus_down(bus);
          g_object_unref(bus);
        };
      },
      "Couldn't access platform secure storage: The name org.freedesktop.secrets was not provided "
      "by any "
      ".service files");
}

}  // namespace
}  // namespace ravo::platform
