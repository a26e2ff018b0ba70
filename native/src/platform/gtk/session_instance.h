// SessionInstance: one program per user session. The first launch owns the
// application id on the session bus (GApplication uniqueness); a later
// launch asks it to show itself, with its own startup-notification id, and
// then ends, so that only one process ever writes the user's files.
//
// Main thread only; claim after gtk_init_check(), before anything is read
// or written.
#pragma once

#include <functional>
#include <string>
#include <string_view>

#include "common/result.h"
#include "platform/gtk/gobject_ref.h"

typedef struct _GApplication GApplication;

namespace ravo::platform::gtk {

class SessionInstance {
 public:
  enum class Role {
    kFirst,      // this process is the session's program
    kForwarded,  // another one is, and has been asked to show itself
  };
  // A later launch asked to be shown; `startup_id` is that launch's
  // startup-notification id, empty when it had none.
  using OnActivate = std::function<void(const std::string& startup_id)>;

  SessionInstance() = default;
  ~SessionInstance();
  SessionInstance(const SessionInstance&) = delete;
  SessionInstance& operator=(const SessionInstance&) = delete;

  // Registers `app_id` on the session bus. kFirst: `on_activate` then runs
  // on the main loop for every later launch. Without a session bus there is
  // no one to share with: kFirst, and nothing is owned. Fails when the id is
  // not a valid application id or the bus refuses the registration.
  Result<Role> claim(std::string_view app_id, OnActivate on_activate);

  // Gives the id up and waits until the bus has been told, so that a program
  // started next (a relaunch) becomes the session's own.
  void release();

 private:
  static void on_activate(GApplication* app, void* self);

  GObjectRef<GApplication> app_;
  OnActivate on_activate_;
};

}  // namespace ravo::platform::gtk
