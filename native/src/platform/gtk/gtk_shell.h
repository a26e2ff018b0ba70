// GtkShell: the webview host. Owns the one shared web context, the
// ravo://localhost scheme (embedded assets and the command bridge), the
// registry of windows by label, event delivery to pages, and the navigation
// and permission policies of every app window.
//
// Main thread only (GTK and WebKit may be touched nowhere else); make it
// after gtk_init_check() and before the first window.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "common/result.h"
#include "platform/api/window_manager.h"
#include "platform/gtk/asset_table.h"
#include "platform/gtk/gobject_ref.h"
#include "platform/gtk/page_reply.h"

typedef struct _WebKitWebContext WebKitWebContext;
typedef struct _WebKitWebView WebKitWebView;
typedef struct _GtkWindow GtkWindow;

namespace ravo::platform::gtk {

class GtkMainLoop;

struct ShellOptions {
  const assets::AssetTable* assets = nullptr;
  // Where WebKit keeps local storage and its caches; nothing is written
  // outside these two.
  std::string data_directory;
  std::string cache_directory;
  std::string app_version;
  bool developer_extras = false;
  // Test binaries only: WebKit's fake microphone and camera.
  bool mock_capture_devices = false;
  // The cold-start benchmark's first-paint marker.
  bool bench_first_paint = false;
};

// One command call from a page that passed the bridge's checks.
struct PageCall {
  std::string name;  // percent-decoded
  std::string body;
  bool is_bytes = false;
  std::string label;  // of the calling window
  std::shared_ptr<PageReply> reply;
};

struct ShellHooks {
  // Every checked bridge call; answer through call.reply on the main thread.
  std::function<void(PageCall call)> on_page_call;
  // A link the page may not navigate to but the desktop may open
  // (http, https, mailto, tel).
  std::function<void(const std::string& url)> open_outside;
  // The document of the window `label` is gone (a new one was committed or
  // the window closed): work it started on its own behalf must end.
  std::function<void(const std::string& label)> on_document_gone;
  // A notification an app page showed (Web Notifications), for the desktop's
  // notifier.
  std::function<void(const std::string& title, const std::string& body)> on_page_notification;
};

// What create_webview_window and the program's own windows may set beyond
// WindowOptions.
struct WebWindowSpec {
  WindowOptions base;
  std::optional<LogicalPosition> position;
  bool center = false;
  bool focus = true;
  std::optional<std::string> background;  // "#rrggbb[aa]"
};

class GtkShell final : public WindowManager {
 public:
  GtkShell(GtkMainLoop& loop, ShellOptions options);
  ~GtkShell() override;
  GtkShell(const GtkShell&) = delete;
  GtkShell& operator=(const GtkShell&) = delete;

  void set_hooks(ShellHooks hooks) { hooks_ = std::move(hooks); }
  WebKitWebContext* web_context() const { return context_.get(); }

  Result<void> create_window(std::string_view label, const WebWindowSpec& spec);

  // WindowManager
  bool exists(std::string_view label) const override;
  std::vector<std::string> labels() const override;
  Result<void> create(std::string_view label, const WindowOptions& options) override;
  Result<void> show(std::string_view label) override;
  Result<void> hide(std::string_view label) override;
  Result<void> focus(std::string_view label) override;
  Result<void> set_startup_id(std::string_view label, std::string_view startup_id) override;
  Result<void> unminimize(std::string_view label) override;
  Result<void> close(std::string_view label) override;
  Result<bool> is_visible(std::string_view label) override;
  Result<void> set_logical_size(std::string_view label, LogicalSize size) override;
  Result<PhysicalSize> outer_physical_size(std::string_view label) override;
  Result<void> set_physical_position(std::string_view label, PhysicalPosition position) override;
  Result<std::optional<Monitor>> monitor_of(std::string_view label) override;
  Result<void> on_focus_lost(std::string_view label, std::function<void()> on_lost) override;
  // Delivers only to a page that listens to `name`; others drop it.
  Result<void> deliver_event(std::string_view label, std::string_view name,
                             std::string_view payload_json) override;

  // The bodies of the framework's event, webview and window modules:
  // `caller` is the calling window's label, `args` the call's argument
  // object. Commands without a body here answer
  // "{module}|{command} is not supported on this platform".
  Result<nlohmann::ordered_json> framework_call(std::string_view module, std::string_view command,
                                                std::string_view caller,
                                                const nlohmann::ordered_json& args);

  // Tests and the benchmark peer.
  WebKitWebView* web_view(std::string_view label) const;
  GtkWindow* gtk_window(std::string_view label) const;
  // Called once the last window is gone (default: the loop exits with 0).
  void set_on_last_window_closed(std::function<void()> fn) { on_last_closed_ = std::move(fn); }

  struct WindowRecord;

 private:
  friend struct ShellCallbacks;

  WindowRecord* find(std::string_view label) const;
  WindowRecord* find_by_view(WebKitWebView* view) const;
  void forget(WindowRecord* record);
  void document_gone(const WindowRecord& record);
  void deliver_to_record(WindowRecord& record, std::string_view name,
                         std::string_view payload_json);
  void emit_own_event(WindowRecord& record, const char* name, const nlohmann::ordered_json& data);
  void handle_scheme_request(struct _WebKitURISchemeRequest* request);
  void handle_bridge_request(struct _WebKitURISchemeRequest* request, std::string_view raw_name);

  Result<nlohmann::ordered_json> event_call(std::string_view command, std::string_view caller,
                                            const nlohmann::ordered_json& args);
  Result<nlohmann::ordered_json> webview_call(std::string_view command, std::string_view caller,
                                              const nlohmann::ordered_json& args);
  Result<nlohmann::ordered_json> window_call(std::string_view command, std::string_view caller,
                                             const nlohmann::ordered_json& args);

  GtkMainLoop& loop_;
  ShellOptions options_;
  ShellHooks hooks_;
  std::string csp_;
  GObjectRef<WebKitWebContext> context_;
  std::vector<std::unique_ptr<WindowRecord>> windows_;
  std::function<void()> on_last_closed_;
};

}  // namespace ravo::platform::gtk
