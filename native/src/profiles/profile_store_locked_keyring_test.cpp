// The profile commands on a keyring that stays locked (a dismissed unlock
// prompt). Locking changes the whole keyring, so this binary runs alone on a
// keyring of its own (scripts/with-test-keyring), without a display.
#include <gtest/gtest.h>
#include <stdlib.h>

#include "platform/secret_service/keyring_test_support.h"
#include "platform/secret_service/secret_service_store.h"
#include "profiles/hub_profile_credentials.h"
#include "profiles/profile_activation.h"
#include "profiles/profile_commands.h"
#include "profiles/profile_removal.h"
#include "profiles/profile_test_fixtures.h"
#include "profiles/voice_credentials.h"

namespace ravo::profiles {
namespace {

// A locked keyring must give an error in each command that can return one. If it read as "no
// token", a caller would take a stored sign-in for a lost one.
TEST(ProfileLockedKeyring, ALockedTokenIsAFailureNeverAMissingOne) {
  // Checked before the keyring is touched, so the test stops here and does not hang on a prompt.
  ASSERT_EQ(::getenv("DISPLAY"), nullptr) << "an unlock prompt would wait on the display";
  testing::ScopedDataRoot root;
  platform::SecretServiceStore store([] { return std::string("top.pelmor.quillora.desktop"); });
  // Both items are stored while the keyring is still open, because none can be created once it is
  // locked.
  auto saved =
      save_desktop_profile(store, R"({"profileId":"p","serverUrl":"https://h","token":"t"})");
  ASSERT_TRUE(saved.ok()) << saved.error();
  ASSERT_TRUE(save_voice_credentials(store, "{}").ok());
  auto locked = platform::keyring_test::lock_default_collection();
  ASSERT_TRUE(locked.ok()) << locked.error();
  // Taken after the lock, so any later difference comes from the commands below.
  const std::string index_before = ravo::testing::read_file(root.index());
  const ino_t inode_before = testing::inode_of(root.index());

  const std::string locked_text = "Platform secure storage failure: keyring is locked";
  auto active = load_active_desktop_profile(store);
  ASSERT_TRUE(active.is_error()) << "a locked token must not read as missing";
  EXPECT_EQ(active.error(), locked_text);
  EXPECT_EQ(switch_active_profile(store, "p").error(), locked_text);
  EXPECT_EQ(load_desktop_profile(store, "p").error(), locked_text);
  // The failed token deletion ends the removal before the index is rewritten, as the two checks
  // below confirm.
  EXPECT_EQ(remove_desktop_profile(store, "p").error(), locked_text)
      << "nor is the profile removed";
  EXPECT_EQ(ravo::testing::read_file(root.index()), index_before);
  EXPECT_EQ(testing::inode_of(root.index()), inode_before);
  // The resolver returns an optional with no room for an error, so here a locked keyring does look
  // like no credentials.
  EXPECT_EQ(resolve_profile_hub_credentials(store, "p", std::nullopt), std::nullopt);
  EXPECT_EQ(load_voice_credentials(store).error(), locked_text) << "voice credentials are not null";
  EXPECT_EQ(clear_voice_credentials(store).error(), locked_text);
  // Creating an item fails with a different text from reading one.
  EXPECT_EQ(save_desktop_profile(store, R"({"profileId":"q","serverUrl":"https://h","token":"t"})")
                .error(),
            "Platform secure storage failure: Cannot create an item in a locked collection");
}

}  // namespace
}  // namespace ravo::profiles
