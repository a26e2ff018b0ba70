#include "platform/gtk/gobject_ref.h"

#include <gtest/gtest.h>

#include <utility>

namespace ravo::platform::gtk {
namespace {

// A plain GObject whose end can be seen: `gone` turns null when it is
// finalized.
struct Probe {
  Probe() : object(G_OBJECT(g_object_new(G_TYPE_OBJECT, nullptr))), gone(object) {
    g_object_add_weak_pointer(object, reinterpret_cast<gpointer*>(&gone));
  }
  ~Probe() {
    if (gone != nullptr) g_object_remove_weak_pointer(gone, reinterpret_cast<gpointer*>(&gone));
  }
  guint refs() const { return gone != nullptr ? gone->ref_count : 0; }
  bool finalized() const { return gone == nullptr; }

  GObject* object;  // the creator's reference, until handed on
  GObject* gone;
};

using Ref = GObjectRef<GObject>;

TEST(GObjectRef, AdoptTakesTheCallersReferenceAndRefAddsItsOwn) {
  Probe adopted;
  {
    Ref ref = Ref::adopt(adopted.object);
    EXPECT_EQ(adopted.refs(), 1u);
    EXPECT_EQ(ref.get(), adopted.object);
  }
  EXPECT_TRUE(adopted.finalized());

  Probe shared;
  {
    Ref ref = Ref::ref(shared.object);
    EXPECT_EQ(shared.refs(), 2u);
  }
  EXPECT_EQ(shared.refs(), 1u);
  g_object_unref(shared.object);
  EXPECT_TRUE(shared.finalized());

  EXPECT_FALSE(Ref::adopt(nullptr));
  EXPECT_FALSE(Ref::ref(nullptr));
}

TEST(GObjectRef, MovingHandsOnTheOneReference) {
  Probe a, b;
  Ref first = Ref::adopt(a.object);
  Ref second(std::move(first));
  // A moved-from holder is empty by contract; that is what is checked here.
  EXPECT_FALSE(first);  // NOLINT(bugprone-use-after-move)
  EXPECT_EQ(second.get(), a.object);
  EXPECT_EQ(a.refs(), 1u);

  // Assigning over a holder drops what it held.
  Ref other = Ref::adopt(b.object);
  other = std::move(second);
  EXPECT_TRUE(b.finalized());
  EXPECT_FALSE(second);  // NOLINT(bugprone-use-after-move)
  EXPECT_EQ(a.refs(), 1u);

  Ref& self = other;
  other = std::move(self);
  EXPECT_EQ(other.get(), a.object);
  EXPECT_EQ(a.refs(), 1u);

  other = Ref();
  EXPECT_TRUE(a.finalized());
}

TEST(GObjectRef, ReleaseAndResetAreTheOnlyWaysOut) {
  Probe a, b;
  Ref ref = Ref::adopt(a.object);
  GObject* raw = ref.release();
  EXPECT_FALSE(ref);
  EXPECT_EQ(a.refs(), 1u);

  ref.reset(raw);  // adopted again
  EXPECT_EQ(a.refs(), 1u);
  ref.reset(b.object);
  EXPECT_TRUE(a.finalized());
  EXPECT_EQ(b.refs(), 1u);
  ref.reset();
  EXPECT_TRUE(b.finalized());
}

}  // namespace
}  // namespace ravo::platform::gtk
