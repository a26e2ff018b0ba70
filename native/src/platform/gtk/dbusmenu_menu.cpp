/*
 * Turns a TrayMenu into a tree of dbusmenu items, serves it at /MenuBar and hands the id of an
 * activated item to one callback. set() builds a fresh root with a child per entry, and the
 * finished root then replaces the served one. Ids travel on the items themselves, so a click is
 * resolved without searching the menu it came from.
 */
#include "platform/gtk/dbusmenu_menu.h"

#include <libdbusmenu-glib/client.h>
#include <libdbusmenu-glib/server.h>

namespace ravo::platform::gtk {

namespace {

constexpr char kEntryIdKey[] = "ravo-entry-id";

void on_item_activated(DbusmenuMenuitem* item, guint, gpointer data) {
  const auto* id = static_cast<const char*>(g_object_get_data(G_OBJECT(item), kEntryIdKey));
  // Separators carry no id, so there is nothing to report for them.
  if (id == nullptr) return;
  (*static_cast<std::function<void(const std::string&)>*>(data))(id);
}

}  // namespace

std::string dbusmenu_label(std::string_view text) {
  std::string out;
  for (char c : text) {
    // Doubling turns "a_b" into "a__b", which a host draws as "a_b".
    if (c == '_') out.push_back('_');
    out.push_back(c);
  }
  return out;
}

DbusmenuMenu::DbusmenuMenu(std::function<void(const std::string&)> on_chosen)
    : server_(GObjectRef<DbusmenuServer>::adopt(dbusmenu_server_new("/MenuBar"))),
      on_chosen_(std::move(on_chosen)) {}

DbusmenuMenu::~DbusmenuMenu() = default;

void DbusmenuMenu::set(const TrayMenu& menu) {
  auto root = GObjectRef<DbusmenuMenuitem>::adopt(dbusmenu_menuitem_new());
  for (const TrayMenuEntry& entry : menu) {
    auto owned = GObjectRef<DbusmenuMenuitem>::adopt(dbusmenu_menuitem_new());
    DbusmenuMenuitem* item = owned.get();
    if (entry.kind == TrayMenuEntry::Kind::kSeparator) {
      dbusmenu_menuitem_property_set(item, DBUSMENU_MENUITEM_PROP_TYPE,
                                     DBUSMENU_CLIENT_TYPES_SEPARATOR);
    } else {
      dbusmenu_menuitem_property_set(item, DBUSMENU_MENUITEM_PROP_LABEL,
                                     dbusmenu_label(entry.text).c_str());
      dbusmenu_menuitem_property_set_bool(item, DBUSMENU_MENUITEM_PROP_ENABLED, entry.enabled);
      // The item owns this copy of the id and frees it with itself.
      g_object_set_data_full(G_OBJECT(item), kEntryIdKey, g_strdup(entry.id.c_str()), g_free);
      g_signal_connect(item, DBUSMENU_MENUITEM_SIGNAL_ITEM_ACTIVATED, G_CALLBACK(on_item_activated),
                       &on_chosen_);
    }
    dbusmenu_menuitem_child_append(root.get(), item);
  }
  dbusmenu_server_set_root(server_.get(), root.get());
}

}  // namespace ravo::platform::gtk
