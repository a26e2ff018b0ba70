/*
 * Publishes one tray item on the bus and keeps hosts up to date with it. start() exports the
 * object, claims the bus name and then asks the watcher to list the item. Hosts then pull state
 * through property() and send clicks through on_method(), which passes them to the handlers. The
 * setters store a value before signalling it, so a host that reads back gets the new one. GDBus
 * holds a raw pointer to the item as callback data, so the destructor has to cut those ties before
 * the members go.
 */
#include "platform/gtk/sni_item.h"

#include <unistd.h>

#include <fmt/format.h>

namespace ravo::platform::gtk {

namespace {

constexpr char kItemPath[] = "/StatusNotifierItem";
constexpr char kItemInterface[] = "org.kde.StatusNotifierItem";

// GDBus dispatches by this description, so a new branch in property() or on_method() needs an
// entry here too, and the value returned must have the type declared for it.
constexpr char kIntrospection[] =
    "<node><interface name='org.kde.StatusNotifierItem'>"
    "<property name='Category' type='s' access='read'/>"
    "<property name='Id' type='s' access='read'/>"
    "<property name='Title' type='s' access='read'/>"
    "<property name='Status' type='s' access='read'/>"
    "<property name='WindowId' type='i' access='read'/>"
    "<property name='IconName' type='s' access='read'/>"
    "<property name='IconPixmap' type='a(iiay)' access='read'/>"
    "<property name='ToolTip' type='(sa(iiay)ss)' access='read'/>"
    "<property name='ItemIsMenu' type='b' access='read'/>"
    "<property name='Menu' type='o' access='read'/>"
    "<property name='XAyatanaLabel' type='s' access='read'/>"
    "<method name='Activate'><arg name='x' type='i' direction='in'/><arg name='y' type='i' "
    "direction='in'/></method>"
    "<method name='SecondaryActivate'><arg name='x' type='i' direction='in'/><arg name='y' "
    "type='i' direction='in'/></method>"
    "<method name='ContextMenu'><arg name='x' type='i' direction='in'/><arg name='y' type='i' "
    "direction='in'/></method>"
    "<method name='Scroll'><arg name='delta' type='i' direction='in'/><arg name='orientation' "
    "type='s' direction='in'/></method>"
    "<method name='ProvideXdgActivationToken'><arg name='token' type='s' direction='in'/></method>"
    "<signal name='NewToolTip'/>"
    "<signal name='NewTitle'/>"
    "<signal name='XAyatanaNewLabel'><arg type='s'/><arg type='s'/></signal>"
    "</interface></node>";

// Builds an array holding a single size of the icon. The pixel bytes are copied into the variant,
// so the local buffer may go when this returns; the result is floating and the caller passes it
// on.
GVariant* pixmap_variant(const RgbaImage& image) {
  const std::vector<std::uint8_t> argb = argb_pixmap(image);
  GVariantBuilder pixmaps;
  g_variant_builder_init(&pixmaps, G_VARIANT_TYPE("a(iiay)"));
  g_variant_builder_add_value(
      &pixmaps,
      g_variant_new("(ii@ay)", static_cast<gint32>(image.width), static_cast<gint32>(image.height),
                    g_variant_new_fixed_array(G_VARIANT_TYPE_BYTE, argb.data(), argb.size(), 1)));
  return g_variant_builder_end(&pixmaps);
}

}  // namespace

std::vector<std::uint8_t> argb_pixmap(const RgbaImage& image) {
  std::vector<std::uint8_t> out(image.pixels.size());
  // Moves alpha to the front: R, G, B, A of 10, 20, 30, 255 becomes 255, 10, 20, 30. The bound
  // skips an incomplete last pixel, so with 10 input bytes two pixels are converted and bytes 8
  // and 9 stay zero.
  for (std::size_t i = 0; i + 3 < image.pixels.size(); i += 4) {
    out[i] = image.pixels[i + 3];
    out[i + 1] = image.pixels[i];
    out[i + 2] = image.pixels[i + 1];
    out[i + 3] = image.pixels[i + 2];
  }
  return out;
}

// The name carries the process id, for example "org.kde.StatusNotifierItem-4321-1" for pid 4321.
// The ending is fixed, so two items in one process would claim the same name.
SniItem::SniItem(GDBusConnection* bus, RgbaImage image, std::string tooltip, Handlers handlers)
    : bus_(GObjectRef<GDBusConnection>::ref(bus)), image_(std::move(image)),
      tooltip_(std::move(tooltip)), handlers_(std::move(handlers)),
      bus_name_(fmt::format("org.kde.StatusNotifierItem-{}-1", getpid())),
      cancellable_(GObjectRef<GCancellable>::adopt(g_cancellable_new())) {}

SniItem::~SniItem() {
  // A registration call still in flight now finishes as cancelled, which on_registered() checks
  // before it touches the item.
  g_cancellable_cancel(cancellable_.get());
  // Zero means start() was not called or the export failed, so there is nothing to undo.
  if (registration_id_ != 0) g_dbus_connection_unregister_object(bus_.get(), registration_id_);
  if (owner_id_ != 0) g_bus_unown_name(owner_id_);
}

void SniItem::start() {
  GDBusNodeInfo* info = g_dbus_node_info_new_for_xml(kIntrospection, nullptr);
  static const GDBusInterfaceVTable vtable = {on_method, on_get_property, nullptr, {}};
  // Registered from the main thread, so calls arrive on the main context.
  registration_id_ = g_dbus_connection_register_object(bus_.get(), kItemPath, info->interfaces[0],
                                                       &vtable, this, nullptr, nullptr);
  // The registration took its own reference to the interface description, so the parsed tree can
  // be released at once.
  g_dbus_node_info_unref(info);
  owner_id_ = g_bus_own_name_on_connection(bus_.get(), bus_name_.c_str(),
                                           G_BUS_NAME_OWNER_FLAGS_NONE, nullptr, nullptr, nullptr,
                                           nullptr);
  // Comes last, since a host may read the properties as soon as it hears of the item. With
  // auto-start off, a bus without a watcher gives an error instead of launching one; that error,
  // or no answer within 5000 ms, leads to on_failed.
  g_dbus_connection_call(bus_.get(), "org.kde.StatusNotifierWatcher", "/StatusNotifierWatcher",
                         "org.kde.StatusNotifierWatcher", "RegisterStatusNotifierItem",
                         g_variant_new("(s)", bus_name_.c_str()), nullptr,
                         G_DBUS_CALL_FLAGS_NO_AUTO_START, 5000, cancellable_.get(), on_registered,
                         this);
}

// The data pointer may dangle once the item is destroyed, so it is cast only after success and
// cancellation have been ruled out.
void SniItem::on_registered(GObject* source, GAsyncResult* result, gpointer data) {
  GError* error = nullptr;
  GVariant* reply = g_dbus_connection_call_finish(G_DBUS_CONNECTION(source), result, &error);
  if (reply != nullptr) {
    g_variant_unref(reply);
    return;
  }
  const bool cancelled = g_error_matches(error, G_IO_ERROR, G_IO_ERROR_CANCELLED);
  g_error_free(error);
  if (cancelled) return;  // the item is gone
  auto* self = static_cast<SniItem*>(data);
  if (self->handlers_.on_failed) self->handlers_.on_failed();
}

void SniItem::on_method(GDBusConnection*, const gchar*, const gchar*, const gchar*,
                        const gchar* method, GVariant* params, GDBusMethodInvocation* invocation,
                        gpointer data) {
  auto* self = static_cast<SniItem*>(data);
  const std::string name = method;
  g_dbus_method_invocation_return_value(invocation, nullptr);
  if (name == "Activate") {
    gint32 x = 0, y = 0;
    g_variant_get(params, "(ii)", &x, &y);
    if (self->handlers_.on_activate) self->handlers_.on_activate(x, y);
  } else if (name == "ProvideXdgActivationToken") {
    const gchar* token = nullptr;
    // "&s" borrows the text from params without copying; the handler receives it as a std::string
    // of its own.
    g_variant_get(params, "(&s)", &token);
    if (self->handlers_.on_activation_token) self->handlers_.on_activation_token(token);
  }
  // ContextMenu, SecondaryActivate, Scroll: the host shows the exported menu.
}

GVariant* SniItem::on_get_property(GDBusConnection*, const gchar*, const gchar*, const gchar*,
                                   const gchar* name, GError**, gpointer data) {
  return static_cast<SniItem*>(data)->property(name);
}

GVariant* SniItem::property(const std::string& name) const {
  if (name == "Category") return g_variant_new_string("Communications");
  if (name == "Id") return g_variant_new_string("top.pelmor.quillora.desktop");
  if (name == "Title") return g_variant_new_string("Ravo");
  if (name == "Status") return g_variant_new_string("Active");
  if (name == "WindowId") return g_variant_new_int32(0);
  if (name == "IconName") return g_variant_new_string("");
  if (name == "IconPixmap") return pixmap_variant(image_);
  if (name == "ToolTip") {
    // The tooltip text goes in the third field, the title. The empty pixmap array needs its
    // element type spelled out because there is no child to infer it from.
    return g_variant_new("(s@a(iiay)ss)", "",
                         g_variant_new_array(G_VARIANT_TYPE("(iiay)"), nullptr, 0),
                         tooltip_.c_str(), "");
  }
  if (name == "ItemIsMenu") return g_variant_new_boolean(FALSE);
  // Only names the path where hosts look for the menu; this class exports nothing but kItemPath.
  if (name == "Menu") return g_variant_new_object_path("/MenuBar");
  if (name == "XAyatanaLabel") return g_variant_new_string(label_.c_str());
  return nullptr;
}

// With no destination the signal is broadcast. A floating params is consumed by the call, and null
// stands for a signal without arguments.
void SniItem::emit(const char* signal, GVariant* params) {
  g_dbus_connection_emit_signal(bus_.get(), nullptr, kItemPath, kItemInterface, signal, params,
                                nullptr);
}

void SniItem::set_tooltip(const std::string& tooltip) {
  tooltip_ = tooltip;
  // The signal carries no text: hosts answer it by reading ToolTip again, so tooltip_ must already
  // be updated.
  emit("NewToolTip", nullptr);
}

void SniItem::set_label(const std::string& label) {
  label_ = label;
  emit("XAyatanaNewLabel", g_variant_new("(ss)", label_.c_str(), ""));
}

}  // namespace ravo::platform::gtk
