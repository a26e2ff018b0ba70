// The desktop application's objects on the main thread: the shell, the
// desktop services, the command router and the page-call hook, built in the
// start-up order. One per process in the program; tests make their own.
#pragma once

#if RAVO_WITH_GUI

#include <memory>
#include <string>
#include <vector>

#include "common/result.h"
#include "platform/gtk/gtk_shell.h"

namespace ravo {

struct AppHandle;

namespace platform::gtk {
class GtkMainLoop;
}

class DesktopApplication {
 public:
  // After gtk_init_check(); opens no window yet. `injected_env`: the
  // environment variables the start-up set for this process only, kept from
  // the programs the opener launches.
  DesktopApplication(platform::gtk::GtkMainLoop& loop, platform::gtk::ShellOptions options,
                     std::vector<std::string> injected_env = {});
  ~DesktopApplication();
  DesktopApplication(const DesktopApplication&) = delete;
  DesktopApplication& operator=(const DesktopApplication&) = delete;

  // The "main" window of the configuration, then the setup hook, in one step:
  // no loop iteration between them, so no command is served before the hook.
  Result<void> open_main_window();

  platform::gtk::GtkShell& shell();
  AppHandle& app();

 private:
  struct Parts;
  std::unique_ptr<Parts> parts_;
};

}  // namespace ravo

#endif
