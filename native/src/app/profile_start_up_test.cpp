/*
 * Drives the real start-up against a temporary data root and an in-memory secret store, and
 * watches the shared bridge registry for the effect. The same switch is made before and after
 * start_profiles, so the difference comes from the start-up alone.
 */
#include "app/profile_start_up.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>

#include "local_ipc/local_ipc_registry.h"
#include "platform/headless/memory_secret_store.h"
#include "profiles/profile_activation.h"
#include "profiles/profile_commands.h"
#include "profiles/profile_removal.h"
#include "profiles/profile_switch_observer.h"
#include "profiles/profile_test_fixtures.h"
#include "storage/file_helpers.h"

namespace ravo {
namespace {

// The program's bridge registry, whose scope a switch must clear.
class SharedScope {
 public:
  SharedScope() : registry_(local_ipc::shared_local_ipc_registry()) {}
  void set(std::string_view scope) {
    // The guard holds the mutex until the end of the method; the poisoned flag is left unused.
    auto [guard, poisoned] = registry_->mutex.lock();
    local_ipc::set_local_ipc_scope(*registry_, scope);
  }
  std::optional<std::string> get() {
    auto [guard, poisoned] = registry_->mutex.lock();
    // The copy is made while the guard is still held, so the caller compares a value no other
    // thread can change.
    return registry_->scope;
  }

 private:
  std::shared_ptr<local_ipc::LocalIpcRegistry> registry_;
};

TEST(ProfileStartUp, ConnectsTheSwitchToTheBridgeAndRemovesLeftovers) {
  profiles::testing::ScopedDataRoot root;
  platform::headless::MemorySecretStore store;
  // The observer is global to the process: it is taken out here so the first half runs
  // unconnected, and put back at the end for other tests.
  const profiles::ProfileSwitchObserver previous = profiles::set_profile_switch_observer(nullptr);
  for (const char* id : {"a", "b"}) {
    const std::string session = std::string(R"({"profileId":")") + id +
                                R"(","serverUrl":"https://h","token":"t"})";
    ASSERT_TRUE(profiles::save_desktop_profile(store, session).ok());
  }
  SharedScope scope;

  // Nothing connects the two by itself: the bridge's registry exists, and a
  // switch before the start-up tells it nothing.
  scope.set("scope-a");
  ASSERT_TRUE(profiles::switch_active_profile(store, "a").ok());
  EXPECT_EQ(scope.get(), "scope-a");

  // The name comes from the storage module's own helper, so the sweep recognises it as an
  // interrupted write.
  const std::filesystem::path leftover =
      root.profiles() / "a" / storage::write_temporary_name("0b1e4f6a-2c3d-4e5f-8a9b-0c1d2e3f4a5b");
  ravo::testing::write_file(leftover, "half");
  start_profiles();
  EXPECT_FALSE(std::filesystem::exists(leftover));

  ASSERT_TRUE(profiles::switch_active_profile(store, "b").ok());
  EXPECT_EQ(scope.get(), std::nullopt) << "a switch closes the bridge";
  // The switch above emptied the scope; without a new one the removal check would pass by itself.
  scope.set("scope-b");
  ASSERT_TRUE(profiles::remove_desktop_profile(store, "b").ok());
  EXPECT_EQ(scope.get(), std::nullopt) << "so does a removed profile";

  profiles::set_profile_switch_observer(previous);
}

}  // namespace
}  // namespace ravo
