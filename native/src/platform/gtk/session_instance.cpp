#include "platform/gtk/session_instance.h"

#include <gdk/gdkx.h>
#include <gio/gio.h>
#include <gtk/gtk.h>

namespace ravo::platform::gtk {

namespace {

// A GApplication that carries the launch's startup-notification id in the
// platform data of Activate, under the key GtkApplication uses, so that the
// first instance can present its window with the later launch's id and
// timestamp (focus-stealing prevention lets it through) and end that
// launch's startup notification.
struct RavoSessionApp {
  GApplication parent;
  gchar* outgoing_startup_id;  // sent by a later launch
  gchar* incoming_startup_id;  // of the Activate being emitted
};

struct RavoSessionAppClass {
  GApplicationClass parent_class;
};

constexpr char kStartupIdKey[] = "desktop-startup-id";

G_DEFINE_TYPE(RavoSessionApp, ravo_session_app, G_TYPE_APPLICATION)

RavoSessionApp* session_app(GApplication* app) {
  return G_TYPE_CHECK_INSTANCE_CAST(app, ravo_session_app_get_type(), RavoSessionApp);
}

void ravo_session_app_init(RavoSessionApp*) {}

void session_app_finalize(GObject* object) {
  RavoSessionApp* self = session_app(G_APPLICATION(object));
  g_free(self->outgoing_startup_id);
  g_free(self->incoming_startup_id);
  G_OBJECT_CLASS(ravo_session_app_parent_class)->finalize(object);
}

void session_app_add_platform_data(GApplication* app, GVariantBuilder* builder) {
  G_APPLICATION_CLASS(ravo_session_app_parent_class)->add_platform_data(app, builder);
  const gchar* id = session_app(app)->outgoing_startup_id;
  if (id != nullptr)
    g_variant_builder_add(builder, "{sv}", kStartupIdKey, g_variant_new_string(id));
}

void session_app_before_emit(GApplication* app, GVariant* platform_data) {
  G_APPLICATION_CLASS(ravo_session_app_parent_class)->before_emit(app, platform_data);
  RavoSessionApp* self = session_app(app);
  g_clear_pointer(&self->incoming_startup_id, g_free);
  gchar* id = nullptr;
  if (g_variant_lookup(platform_data, kStartupIdKey, "s", &id)) self->incoming_startup_id = id;
}

void session_app_after_emit(GApplication* app, GVariant* platform_data) {
  g_clear_pointer(&session_app(app)->incoming_startup_id, g_free);
  G_APPLICATION_CLASS(ravo_session_app_parent_class)->after_emit(app, platform_data);
}

void ravo_session_app_class_init(RavoSessionAppClass* klass) {
  G_OBJECT_CLASS(klass)->finalize = session_app_finalize;
  GApplicationClass* app = G_APPLICATION_CLASS(klass);
  app->add_platform_data = session_app_add_platform_data;
  app->before_emit = session_app_before_emit;
  app->after_emit = session_app_after_emit;
}

// GDK takes DESKTOP_STARTUP_ID out of the environment when it opens the
// display and keeps it.
const gchar* launch_startup_id() {
  GdkDisplay* display = gdk_display_get_default();
  if (display != nullptr && GDK_IS_X11_DISPLAY(display))
    return gdk_x11_display_get_startup_notification_id(display);
  return nullptr;
}

}  // namespace

SessionInstance::~SessionInstance() { release(); }

Result<SessionInstance::Role> SessionInstance::claim(std::string_view app_id,
                                                     OnActivate on_activate) {
  const std::string id(app_id);
  if (!g_application_id_is_valid(id.c_str()))
    return Error::format("invalid application id `{}`", id);
  auto app = GObjectRef<GApplication>::adopt(
      G_APPLICATION(g_object_new(ravo_session_app_get_type(), "application-id", id.c_str(), "flags",
                                 G_APPLICATION_DEFAULT_FLAGS, nullptr)));
  GError* error = nullptr;
  if (!g_application_register(app.get(), nullptr, &error)) {
    std::string text = error->message;
    g_error_free(error);
    return Error(text);
  }
  if (g_application_get_is_remote(app.get())) {
    session_app(app.get())->outgoing_startup_id = g_strdup(launch_startup_id());
    g_application_activate(app.get());
    // The call is only queued; this process ends right after.
    if (GDBusConnection* bus = g_application_get_dbus_connection(app.get()))
      g_dbus_connection_flush_sync(bus, nullptr, nullptr);
    return Role::kForwarded;
  }
  on_activate_ = std::move(on_activate);
  g_signal_connect(app.get(), "activate", G_CALLBACK(SessionInstance::on_activate), this);
  app_ = std::move(app);
  return Role::kFirst;
}

void SessionInstance::on_activate(GApplication* app, void* data) {
  auto* self = static_cast<SessionInstance*>(data);
  const gchar* id = session_app(app)->incoming_startup_id;
  if (self->on_activate_) self->on_activate_(id != nullptr ? id : "");
}

void SessionInstance::release() {
  if (!app_) return;
  g_signal_handlers_disconnect_by_data(app_.get(), this);
  auto bus = GObjectRef<GDBusConnection>::ref(g_application_get_dbus_connection(app_.get()));
  const std::string name = g_application_get_application_id(app_.get());
  // Finalizing unexports the application and asks for the name to be
  // released, without waiting; the call of our own waits for the bus to
  // have done it (it answers in order), whatever GLib did.
  app_.reset();
  if (!bus) return;
  GVariant* reply = g_dbus_connection_call_sync(
      bus.get(), "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
      "ReleaseName", g_variant_new("(s)", name.c_str()), G_VARIANT_TYPE("(u)"),
      G_DBUS_CALL_FLAGS_NONE, -1, nullptr, nullptr);
  if (reply != nullptr) g_variant_unref(reply);
}

}  // namespace ravo::platform::gtk
