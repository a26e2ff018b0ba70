// Fake desktop services for tests, on the session bus the test runs under
// (dbus-run-session gives each test run a private one): the notification
// server and the file manager. libnotify keeps one proxy per process that
// follows the server's owner only while its first worker lives, so a test
// binary keeps one fake notification server for all its tests. They answer on a connection of their
// own, dispatched by the thread that made them, so code under test must call them from another
// thread while the test iterates the main context.
#pragma once

#include <gio/gio.h>

#include <string>
#include <vector>

#include "platform/gtk/gobject_ref.h"

namespace ravo::platform::gtk::testing {

// One connection on which a test can serve several fake services. serve() exports an object and
// takes its bus name, on_call answers the methods of all of them, and the arguments are kept in
// lists for the test to read. The test must iterate the main context, or nothing is answered.
class FakeDesktopBus {
 public:
  // kHang records a Notify but keeps its reply back until release_held().
  enum class NotifyMode { kAnswer, kHang };

  // The arguments of one Notify. desktop_entry comes from the hints and stays empty when that hint
  // is missing.
  struct NotifyCall {
    std::string app_name;
    std::string icon;
    std::string summary;
    std::string body;
    std::vector<std::string> actions;
    std::string desktop_entry;
    int expire_timeout = 0;
  };
  struct ShowItemsCall {
    std::vector<std::string> uris;
    std::string startup_id;
  };

  // Opens a connection of its own instead of the process's shared one, so the fake has a separate
  // unique name and is a real peer to code in the same process. On failure connection_ stays null
  // and error_ says why.
  FakeDesktopBus() {
    GError* error = nullptr;
    gchar* address = g_dbus_address_get_for_bus_sync(G_BUS_TYPE_SESSION, nullptr, &error);
    if (address == nullptr) {
      error_ = error->message;
      g_error_free(error);
      return;
    }
    // The message bus flag makes GDBus say Hello to the bus, without which the connection would
    // get no unique name.
    connection_ = GObjectRef<GDBusConnection>::adopt(g_dbus_connection_new_for_address_sync(
        address,
        static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                          G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
        nullptr, nullptr, &error));
    // Freed before the result is checked, so both outcomes release it.
    g_free(address);
    if (!connection_) {
      error_ = error->message;
      g_error_free(error);
    }
  }
  ~FakeDesktopBus() {
    // The exported objects carry a pointer to this, so they go before the connection closes. The
    // list is empty when there was no connection, as serve() then returns early.
    for (guint id : registrations_) g_dbus_connection_unregister_object(connection_.get(), id);
    if (connection_) g_dbus_connection_close_sync(connection_.get(), nullptr, nullptr);
  }
  FakeDesktopBus(const FakeDesktopBus&) = delete;
  FakeDesktopBus& operator=(const FakeDesktopBus&) = delete;

  // Empty when the bus could be reached.
  const std::string& error() const { return error_; }

  bool serve_notifications(std::vector<std::string> caps, NotifyMode mode = NotifyMode::kAnswer) {
    // Stored before the name is taken, so the first caller already gets these capabilities and
    // this mode.
    caps_ = std::move(caps);
    notify_mode_ = mode;
    return serve(
        "org.freedesktop.Notifications", "/org/freedesktop/Notifications",
        "<node><interface name='org.freedesktop.Notifications'>"
        "<method name='GetCapabilities'><arg type='as' direction='out'/></method>"
        "<method name='Notify'><arg type='s'/><arg type='u'/><arg type='s'/><arg type='s'/>"
        "<arg type='s'/><arg type='as'/><arg type='a{sv}'/><arg type='i'/>"
        "<arg type='u' direction='out'/></method>"
        "<method name='GetServerInformation'><arg type='s' direction='out'/>"
        "<arg type='s' direction='out'/><arg type='s' direction='out'/>"
        "<arg type='s' direction='out'/></method>"
        "</interface></node>");
  }

  bool serve_file_manager() {
    return serve("org.freedesktop.FileManager1", "/org/freedesktop/FileManager1",
                 "<node><interface name='org.freedesktop.FileManager1'>"
                 "<method name='ShowItems'><arg type='as'/><arg type='s'/></method>"
                 "</interface></node>");
  }

  // Capabilities are read at each GetCapabilities, so a change shows in the next call but not in
  // what a client has cached.
  void set_caps(std::vector<std::string> caps) { caps_ = std::move(caps); }
  void set_notify_mode(NotifyMode mode) { notify_mode_ = mode; }
  // Answers every Notify held in hang mode.
  void release_held() {
    // Returning a value uses up the invocation, so the list is cleared to keep any from being
    // answered twice. All of them get id 1.
    for (GDBusMethodInvocation* invocation : held_)
      g_dbus_method_invocation_return_value(invocation, g_variant_new("(u)", 1u));
    held_.clear();
  }
  void clear_calls() {
    // Notification ids are taken from the length of this list, so they start at 1 again
    // afterwards. Registered items and held calls stay.
    notify_calls_.clear();
    show_items_calls_.clear();
  }

  // org.kde.StatusNotifierWatcher: records the items that register.
  bool serve_watcher() {
    return serve("org.kde.StatusNotifierWatcher", "/StatusNotifierWatcher",
                 "<node><interface name='org.kde.StatusNotifierWatcher'>"
                 "<method name='RegisterStatusNotifierItem'><arg type='s'/></method>"
                 "<method name='RegisterStatusNotifierHost'><arg type='s'/></method>"
                 "<property name='IsStatusNotifierHostRegistered' type='b' access='read'/>"
                 "</interface></node>");
  }
  // A host registers with the watcher (IsStatusNotifierHostRegistered turns
  // true and StatusNotifierHostRegistered is sent).
  void set_host_registered(bool registered) {
    // Changed before the signal goes out, so a client that reads the property on the signal sees
    // the new value. Turning it to false sends nothing.
    host_registered_ = registered;
    if (registered)
      g_dbus_connection_emit_signal(connection_.get(), nullptr, "/StatusNotifierWatcher",
                                    "org.kde.StatusNotifierWatcher", "StatusNotifierHostRegistered",
                                    nullptr, nullptr);
  }
  // Gives up a name served before (the service "vanishes").
  void release_name(const char* bus_name) {
    // Gives up the name but leaves the object exported, so request_name() alone brings the service
    // back.
    GVariant* reply = g_dbus_connection_call_sync(
        connection_.get(), "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
        "ReleaseName", g_variant_new("(s)", bus_name), nullptr, G_DBUS_CALL_FLAGS_NONE, 5000,
        nullptr, nullptr);
    if (reply != nullptr) g_variant_unref(reply);
  }
  bool request_name(const char* bus_name) {
    GVariant* reply = g_dbus_connection_call_sync(
        connection_.get(), "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
        "RequestName", g_variant_new("(su)", bus_name, 4u), G_VARIANT_TYPE("(u)"),
        G_DBUS_CALL_FLAGS_NONE, 5000, nullptr, nullptr);
    if (reply == nullptr) return false;
    guint32 result = 0;
    g_variant_get(reply, "(u)", &result);
    g_variant_unref(reply);
    // 1 means that this call made us the primary owner. Any other reply is false, even the one for
    // a name we hold already.
    return result == 1;
  }
  const std::vector<std::string>& registered_items() const { return registered_items_; }
  GDBusConnection* connection() const { return connection_.get(); }

  const std::vector<NotifyCall>& notify_calls() const { return notify_calls_; }
  const std::vector<ShowItemsCall>& show_items_calls() const { return show_items_calls_; }

  // A call from the fake's connection to code under test that answers on the
  // main context, waited for by iterating it. nullptr and `error` set when it
  // fails.
  GVariant* call(const std::string& dest, const char* path, const char* iface, const char* method,
                 GVariant* params, std::string& error) {
    // Lives in this stack frame and is filled by the callback, so the frame must last until the
    // call ends.
    struct Out {
      GVariant* reply = nullptr;
      std::string error;
      bool done = false;
    } out;
    // Asynchronous because the callee answers on the same main context: a blocking call here would
    // keep it from running.
    g_dbus_connection_call(
        connection_.get(), dest.c_str(), path, iface, method, params, nullptr,
        G_DBUS_CALL_FLAGS_NONE, 5000, nullptr,
        [](GObject* source, GAsyncResult* result, gpointer data) {
          auto* o = static_cast<Out*>(data);
          GError* e = nullptr;
          o->reply = g_dbus_connection_call_finish(G_DBUS_CONNECTION(source), result, &e);
          if (e != nullptr) {
            o->error = e->message;
            g_error_free(e);
          }
          o->done = true;
        },
        &out);
    // The 10 seconds are twice the call's own limit of 5, so a silent peer normally ends with the
    // call's timeout error before this wait gives up.
    if (!iterate_until([&] { return out.done; }, 10000)) out.error = "no answer";
    error = out.error;
    return out.reply;
  }

  // The unique name that owns `name` now, empty when none.
  std::string owner_of(const std::string& name) {
    std::string error;
    GVariant* reply = call("org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
                           "GetNameOwner", g_variant_new("(s)", name.c_str()), error);
    // A name without an owner comes back as a D-Bus error, so it gives an empty string, as does
    // any other failure.
    if (reply == nullptr) return {};
    const gchar* owner = nullptr;
    g_variant_get(reply, "(&s)", &owner);
    // Copied while the reply is alive, because "&s" only borrows the text.
    std::string out = owner;
    g_variant_unref(reply);
    return out;
  }

  // Iterates the default main context until `done()` or the timeout.
  template <typename Done>
  static bool iterate_until(Done done, int timeout_ms = 5000) {
    // The clock counts microseconds, so 5000 ms become 5000000. Being monotonic, it ignores
    // changes of the system time.
    gint64 end = g_get_monotonic_time() + gint64{timeout_ms} * 1000;
    // The condition is tested before the clock, so one that holds already succeeds without an
    // iteration, even with a timeout of 0.
    while (!done()) {
      if (g_get_monotonic_time() > end) return false;
      // Does not block when nothing is pending; the short sleep then lets a condition set by
      // another thread be noticed without a busy loop.
      g_main_context_iteration(nullptr, FALSE);
      g_usleep(1000);
    }
    return true;
  }

 private:
  // Copies the strings out, so the result does not depend on the array's lifetime.
  static std::vector<std::string> strings(GVariant* array) {
    std::vector<std::string> out;
    GVariantIter it;
    const gchar* s = nullptr;
    g_variant_iter_init(&it, array);
    while (g_variant_iter_next(&it, "&s", &s)) out.emplace_back(s);
    return out;
  }

  // Handles all served interfaces and tells methods apart by name alone, so two interfaces cannot
  // share a method name with different meanings. A method added to the XML needs a branch here, or
  // its caller gets no reply.
  static void on_call(GDBusConnection*, const gchar*, const gchar*, const gchar*,
                      const gchar* method, GVariant* params, GDBusMethodInvocation* invocation,
                      gpointer data) {
    auto* self = static_cast<FakeDesktopBus*>(data);
    std::string name = method;
    if (name == "GetCapabilities") {
      GVariantBuilder b;
      g_variant_builder_init(&b, G_VARIANT_TYPE("as"));
      for (const auto& c : self->caps_) g_variant_builder_add(&b, "s", c.c_str());
      // Passing the builder to g_variant_new ends it, so it needs no clearing.
      g_dbus_method_invocation_return_value(invocation, g_variant_new("(as)", &b));
    } else if (name == "GetServerInformation") {
      g_dbus_method_invocation_return_value(invocation,
                                            g_variant_new("(ssss)", "fake", "test", "1", "1.2"));
    } else if (name == "Notify") {
      NotifyCall call;
      const gchar *app = nullptr, *icon = nullptr, *summary = nullptr, *body = nullptr;
      guint32 replaces = 0;
      GVariant *actions = nullptr, *hints = nullptr;
      // The "&s" strings are borrowed from params and are copied below, while the "@" values are
      // new references that must be released.
      g_variant_get(params, "(&su&s&s&s@as@a{sv}i)", &app, &replaces, &icon, &summary, &body,
                    &actions, &hints, &call.expire_timeout);
      call.app_name = app;
      call.icon = icon;
      call.summary = summary;
      call.body = body;
      call.actions = strings(actions);
      const gchar* entry = nullptr;
      if (g_variant_lookup(hints, "desktop-entry", "&s", &entry)) call.desktop_entry = entry;
      g_variant_unref(actions);
      g_variant_unref(hints);
      // Recorded before the mode is looked at, so a test can see a call that is still held.
      self->notify_calls_.push_back(std::move(call));
      if (self->notify_mode_ == NotifyMode::kHang) {
        // Never answered: the caller waits for its timeout.
        self->held_.push_back(invocation);
        return;
      }
      // The id is the number of calls recorded so far: the first gets 1 and the second 2.
      g_dbus_method_invocation_return_value(
          invocation, g_variant_new("(u)", guint32(self->notify_calls_.size())));
    } else if (name == "RegisterStatusNotifierItem") {
      const gchar* item = nullptr;
      g_variant_get(params, "(&s)", &item);
      // Repeats are kept, so a test can count how often an item registered.
      self->registered_items_.emplace_back(item);
      g_dbus_method_invocation_return_value(invocation, nullptr);
    } else if (name == "RegisterStatusNotifierHost") {
      g_dbus_method_invocation_return_value(invocation, nullptr);
    } else if (name == "ShowItems") {
      ShowItemsCall call;
      GVariant* uris = nullptr;
      const gchar* startup = nullptr;
      g_variant_get(params, "(@as&s)", &uris, &startup);
      call.uris = strings(uris);
      call.startup_id = startup;
      g_variant_unref(uris);
      self->show_items_calls_.push_back(std::move(call));
      g_dbus_method_invocation_return_value(invocation, nullptr);
    }
  }

  static GVariant* on_get_property(GDBusConnection*, const gchar*, const gchar*, const gchar*,
                                   const gchar*, GError**, gpointer data) {
    // Answers for any property without looking at its name, which works while the watcher's is the
    // only one declared.
    return g_variant_new_boolean(static_cast<FakeDesktopBus*>(data)->host_registered_);
  }

  // Exports the object first and asks for the name last, so a client that sees the name appear can
  // call the object at once. False means no connection, a path that could not be registered or a
  // name that was not obtained.
  bool serve(const char* bus_name, const char* path, const char* xml) {
    if (!connection_) return false;
    GDBusNodeInfo* info = g_dbus_node_info_new_for_xml(xml, nullptr);
    static const GDBusInterfaceVTable vtable = {on_call, on_get_property, nullptr, {}};
    // Just the first interface of the XML is exported.
    guint id = g_dbus_connection_register_object(connection_.get(), path, info->interfaces[0],
                                                 &vtable, this, nullptr, nullptr);
    // The registration keeps its own reference to the interface description.
    g_dbus_node_info_unref(info);
    if (id == 0) return false;
    // Noted before the name is asked for, so the destructor removes the object even if that fails.
    registrations_.push_back(id);
    return request_name(bus_name);
  }

  GObjectRef<GDBusConnection> connection_;
  std::string error_;
  std::vector<guint> registrations_;
  std::vector<std::string> caps_;
  NotifyMode notify_mode_ = NotifyMode::kAnswer;
  std::vector<NotifyCall> notify_calls_;
  std::vector<ShowItemsCall> show_items_calls_;
  std::vector<std::string> registered_items_;
  // True from the start, so a watcher that is merely served has a host; a test of the state
  // without one must turn it off first.
  bool host_registered_ = true;
  // Notify calls waiting for release_held().
  std::vector<GDBusMethodInvocation*> held_;
};

}  // namespace ravo::platform::gtk::testing
