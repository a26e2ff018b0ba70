// The tray menu exported over D-Bus (com.canonical.dbusmenu at
// "/MenuBar"), for StatusNotifierItem hosts. Entries are routed by the id
// each item carries, never by label or dbusmenu's own numbering.
#pragma once

#include <functional>
#include <string>

#include "platform/api/tray.h"
#include "platform/gtk/gobject_ref.h"

typedef struct _DbusmenuServer DbusmenuServer;

namespace ravo::platform::gtk {

// A dbusmenu label shows `text` as is: a single "_" would mark a mnemonic.
std::string dbusmenu_label(std::string_view text);

class DbusmenuMenu {
 public:
  // Main thread. `on_chosen` gets the chosen entry's id.
  explicit DbusmenuMenu(std::function<void(const std::string&)> on_chosen);
  ~DbusmenuMenu();
  DbusmenuMenu(const DbusmenuMenu&) = delete;
  DbusmenuMenu& operator=(const DbusmenuMenu&) = delete;

  // Replaces the whole menu (a new layout revision for the hosts).
  void set(const TrayMenu& menu);

 private:
  GObjectRef<DbusmenuServer> server_;
  std::function<void(const std::string&)> on_chosen_;
};

}  // namespace ravo::platform::gtk
