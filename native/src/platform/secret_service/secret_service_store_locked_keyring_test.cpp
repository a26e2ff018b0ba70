// A keyring whose collection is locked and cannot be unlocked: the state
// after a dismissed unlock prompt. Locking changes the whole keyring, so this
// binary runs alone on a keyring of its own (scripts/with-test-keyring) and
// without a display, where the unlock prompt fails at once instead of
// waiting for a click.
#include <gtest/gtest.h>
#include <libsecret/secret.h>
#include <stdlib.h>

#include <string>

#include "platform/secret_service/keyring_test_support.h"
#include "platform/secret_service/secret_service_store.h"

namespace ravo::platform {
namespace {

TEST(SecretServiceStoreLockedKeyring, ALockedItemIsAFailureNeverAMissingOne) {
  ASSERT_EQ(::getenv("DISPLAY"), nullptr) << "an unlock prompt would wait on the display";
  SecretServiceStore store([] { return std::string("top.pelmor.quillora.desktop"); });
  ASSERT_TRUE(store.set("local-hub-bootstrap-password", "kept").ok());
  auto locked = keyring_test::lock_default_collection();
  ASSERT_TRUE(locked.ok()) << locked.error();

  const std::string locked_text = "Platform secure storage failure: keyring is locked";
  auto got = store.get("local-hub-bootstrap-password");
  ASSERT_TRUE(got.is_error()) << "a locked item must not read as missing";
  EXPECT_EQ(got.error(), locked_text);
  auto removed = store.remove("local-hub-bootstrap-password");
  ASSERT_TRUE(removed.is_error());
  EXPECT_EQ(removed.error(), locked_text);
  auto again = store.get("local-hub-bootstrap-password");
  EXPECT_TRUE(again.is_error() && again.error() == locked_text) << "the item is still there";
  auto set = store.set("voice-asr-v1", "new");
  ASSERT_TRUE(set.is_error());
  EXPECT_EQ(set.error(),
            "Platform secure storage failure: Cannot create an item in a locked collection");
  // A missing item stays missing even with the keyring locked.
  EXPECT_EQ(*store.get("hub-profile-never-stored"), std::nullopt);
}

}  // namespace
}  // namespace ravo::platform
