// SessionInstance on the test's session bus. The two-launch behaviour is
// the program's own test (ApplicationRun); this one covers what a relaunch
// relies on: a released instance leaves the name to the next program.
#include "platform/gtk/session_instance.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <fmt/format.h>

#include "platform/gtk/fake_desktop_bus.h"

namespace ravo::platform::gtk {
namespace {

// Asked on a connection of its own, as the next program would.
bool name_has_owner(GDBusConnection* bus, const std::string& name) {
  GVariant* reply = g_dbus_connection_call_sync(
      bus, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus", "NameHasOwner",
      g_variant_new("(s)", name.c_str()), G_VARIANT_TYPE("(b)"), G_DBUS_CALL_FLAGS_NONE, 5000,
      nullptr, nullptr);
  if (reply == nullptr) {
    ADD_FAILURE() << "NameHasOwner failed";
    return false;
  }
  gboolean owned = FALSE;
  g_variant_get(reply, "(b)", &owned);
  g_variant_unref(reply);
  return owned;
}

TEST(SessionInstance, ReleaseLeavesTheNameToTheNextProgram) {
  testing::FakeDesktopBus other;
  ASSERT_EQ(other.error(), "");
  // Tests of other binaries share the bus: an id of this process's own.
  const std::string id = fmt::format("top.pelmor.quillora.desktop.test{}", getpid());

  SessionInstance instance;
  auto role = instance.claim(id, nullptr);
  ASSERT_TRUE(role.ok()) << role.error();
  EXPECT_EQ(*role, SessionInstance::Role::kFirst);
  EXPECT_TRUE(name_has_owner(other.connection(), id));

  instance.release();
  EXPECT_FALSE(name_has_owner(other.connection(), id));
}

}  // namespace
}  // namespace ravo::platform::gtk
