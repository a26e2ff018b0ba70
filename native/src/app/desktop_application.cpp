/*
 * Builds the GTK desktop application and connects its web pages to the native commands. The shell
 * hands a page's call to a hook, which turns the body into a payload, wraps it in an invocation
 * and passes it to the command code with the framework router. The answer travels back through the
 * page reply that came with the call. The long-lived objects sit together in one Parts, which the
 * hooks refer to, so the hooks are set only after Parts is complete.
 */
#include "app/desktop_application.h"

#include "app/framework_http_commands.h"

#if RAVO_WITH_GUI

#include <webkit2/webkit2.h>

#include <string>
#include <vector>

#include "app/app_config.h"
#include "app/app_handle.h"
#include "app/framework_router.h"
#include "app/invocation.h"
#include "app/profile_start_up.h"
#include "app/tray_panel.h"
#include "common/executor.h"
#include "desktop/tray_model_state.h"
#include "platform/api/event_emitter.h"
#include "platform/api/notifier.h"
#include "platform/gtk/desktop_tray.h"
#include "platform/gtk/gio_opener.h"
#include "platform/gtk/gtk_clipboard.h"
#include "platform/gtk/gtk_file_dialogs.h"
#include "platform/gtk/gtk_main_loop.h"
#include "platform/gtk/libnotify_notifier.h"
#include "platform/secret_service/secret_service_store.h"
#include "storage/data_root.h"

namespace ravo {

namespace {

namespace gtkp = platform::gtk;

// Answers go back to the page through the scheme request they came with.
class PageAnswerTarget final : public AnswerTarget {
 public:
  explicit PageAnswerTarget(std::shared_ptr<gtkp::PageReply> reply) : reply_(std::move(reply)) {}
  void deliver(Answer answer) override {
    // A success tells the reply whether its body is bytes; a failure goes out as status 400 with
    // its body marked as JSON.
    if (answer.ok()) {
      reply_->finish_ok(answer.is_bytes(), answer.body());
    } else {
      reply_->finish(400, "application/json", answer.body());
    }
  }

 private:
  std::shared_ptr<gtkp::PageReply> reply_;
};

class ShellBodies final : public FrameworkBodies {
 public:
  explicit ShellBodies(gtkp::GtkShell& shell) : shell_(shell) {}
  Result<nlohmann::ordered_json> call(std::string_view module, std::string_view command,
                                      std::string_view caller,
                                      const nlohmann::ordered_json& args) override {
    return shell_.framework_call(module, command, caller, args);
  }

 private:
  gtkp::GtkShell& shell_;
};

platform::Notification page_notification(const std::string& title, const std::string& body) {
  platform::Notification notification;
  notification.title = title;
  notification.body = body;
  notification.app_name = std::string(kAppConfig.product_name);
  return notification;
}

// These functions report the library loaded at run time, which can be newer than the headers used
// for the build.
std::string framework_version() {
  return fmt::format("WebKitGTK {}.{}.{}", webkit_get_major_version(), webkit_get_minor_version(),
                     webkit_get_micro_version());
}

}  // namespace

// Members are built in the order they are declared, whatever the initializer list says, and
// destroyed in reverse. So shell must stand before events and bodies, the services before app, and
// bodies before router: each later one is given the earlier ones. A new service for app belongs
// above it.
struct DesktopApplication::Parts {
  Parts(gtkp::GtkMainLoop& loop, gtkp::ShellOptions options, std::vector<std::string> injected_env)
      : loop(loop), shell(loop, std::move(options)), opener(std::move(injected_env)),
        secrets(storage::keychain_service_name), events(loop, shell),
        app{loop,    shell,  tray,       notifier,          opener, dialogs, clipboard,
            secrets, events, tray_model, Executor::shared()},
        bodies(shell), router(bodies, framework_version()) {}

  // Only a reference: the loop belongs to the caller and must outlive the application.
  gtkp::GtkMainLoop& loop;
  desktop::TrayModelState tray_model;
  gtkp::GtkShell shell;
  gtkp::DesktopTray tray;
  gtkp::LibnotifyNotifier notifier{std::string(kAppConfig.identifier)};
  gtkp::GioOpener opener;
  gtkp::GtkFileDialogs dialogs;
  gtkp::GtkImageClipboard clipboard;
  platform::SecretServiceStore secrets;
  platform::MainLoopEventEmitter events;
  AppHandle app;
  ShellBodies bodies;
  FrameworkRouter router;
};

DesktopApplication::DesktopApplication(gtkp::GtkMainLoop& loop, gtkp::ShellOptions options,
                                       std::vector<std::string> injected_env)
    : parts_(std::make_unique<Parts>(loop, std::move(options), std::move(injected_env))) {
  // The hooks capture this reference. It stays good for the application's life because Parts is on
  // the heap and does not move.
  Parts& p = *parts_;
  // Runs before the hooks are set, so no page call is handled until it has returned.
  start_profiles();
  p.shell.set_hooks(gtkp::ShellHooks{
      [&p](gtkp::PageCall call) {
        // A bytes body is taken as it is, without parsing. An empty text body is read as {}, so a
        // page can call a command without arguments and send nothing.
        Result<Payload> payload = call.is_bytes
                                      ? Result<Payload>(Payload::bytes(std::move(call.body)))
                                      : Payload::parse_json(call.body.empty() ? "{}" : call.body);
        // With no payload there is no invocation, so the error goes straight to the page's reply
        // and the hook must stop here.
        if (!payload.ok()) {
          call.reply->finish_error_text(payload.error());
          return;
        }
        Responder responder(call.name, std::make_shared<PageAnswerTarget>(call.reply), &p.loop);
        Invocation invocation(call.name, payload.release_value(), call.label, std::move(responder));
        answer_page_call(p.app, p.router, invocation);
      },
      [&p](const std::string& url) {
        // Launching can wait on D-Bus activation: off the main thread.
        p.app.executor.spawn_blocking([&p, url] { (void)p.opener.open_url(url); });
      },
      // HTTP requests a page started end with its document.
      [](const std::string& label) { cancel_http_requests_of(label); },
      [&p](const std::string& title, const std::string& body) {
        (void)p.app.notifier.post(page_notification(title, body));
      }});
}

// Defined here because unique_ptr needs the complete Parts to destroy it, and Parts is complete
// only in this source file.
DesktopApplication::~DesktopApplication() = default;

Result<void> DesktopApplication::open_main_window() {
  const MainWindowConfig& main = kAppConfig.main_window;
  gtkp::WebWindowSpec spec;
  spec.base.url = std::string(main.url);
  spec.base.title = std::string(main.title);
  spec.base.size = platform::LogicalSize{main.width, main.height};
  spec.base.min_size = platform::LogicalSize{main.min_width, main.min_height};
  spec.background = std::string(main.background);
  Result<void> created = parts_->shell.create_window(main.label, spec);
  // Set-up runs only once the window exists; when creation fails the caller gets that error and
  // setup_app is not called.
  if (!created.ok()) return created;
  setup_app(parts_->app);
  return ok();
}

platform::gtk::GtkShell& DesktopApplication::shell() { return parts_->shell; }
AppHandle& DesktopApplication::app() { return parts_->app; }

}  // namespace ravo

#endif
