// GObjectRef<T>: one strong reference to a GObject, dropped with
// g_object_unref when the holder goes. Move-only, so a reference has exactly
// one owner. adopt() takes over a reference the caller already has (what a
// "transfer full" constructor or getter returns); ref() adds one of its own
// (for a "transfer none" pointer that must outlive the call).
//
// Not for widgets GTK owns (toplevels, containers' children): those end with
// gtk_widget_destroy, not with a reference.
#pragma once

#include <glib-object.h>

#include <utility>

namespace ravo::platform::gtk {

template <typename T>
class GObjectRef {
 public:
  GObjectRef() = default;
  ~GObjectRef() { reset(); }
  GObjectRef(GObjectRef&& other) noexcept : object_(other.release()) {}
  GObjectRef& operator=(GObjectRef&& other) noexcept {
    if (this != &other) reset(other.release());
    return *this;
  }
  GObjectRef(const GObjectRef&) = delete;
  GObjectRef& operator=(const GObjectRef&) = delete;

  // Null stays null in both.
  static GObjectRef adopt(T* object) { return GObjectRef(object); }
  static GObjectRef ref(T* object) {
    if (object != nullptr) g_object_ref(object);
    return GObjectRef(object);
  }

  T* get() const { return object_; }
  explicit operator bool() const { return object_ != nullptr; }

  // Hands the reference to the caller, who must drop it.
  [[nodiscard]] T* release() { return std::exchange(object_, nullptr); }

  // Drops the held reference and takes over `object`'s (adopted).
  void reset(T* object = nullptr) {
    T* old = std::exchange(object_, object);
    if (old != nullptr) g_object_unref(old);
  }

 private:
  explicit GObjectRef(T* object) : object_(object) {}

  T* object_ = nullptr;
};

}  // namespace ravo::platform::gtk
