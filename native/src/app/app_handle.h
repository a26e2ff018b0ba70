// Everything a command body may need of the running application: the desktop
// services, the shell-wide tray state, the event emitter and the executor.
// Built once by the application run (or by a test over the headless backend)
// and outliving every command.
#pragma once

namespace ravo {

class Executor;

namespace desktop {
class TrayModelState;
}  // namespace desktop

namespace platform {
class Clipboard;
class Dialogs;
class EventEmitter;
class MainLoop;
class Notifier;
class Opener;
class SecretStore;
class Tray;
class WindowManager;
}  // namespace platform

struct AppHandle {
  platform::MainLoop& main_loop;
  platform::WindowManager& windows;
  platform::Tray& tray;
  platform::Notifier& notifier;
  platform::Opener& opener;
  platform::Dialogs& dialogs;
  platform::Clipboard& clipboard;
  platform::SecretStore& secrets;
  platform::EventEmitter& events;
  desktop::TrayModelState& tray_model;
  Executor& executor;
};

}  // namespace ravo
