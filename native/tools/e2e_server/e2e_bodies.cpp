/*
 * Answers the interface's event, webview and window commands from an in-memory table of windows,
 * with no real windows behind it. call() takes the lock, serves an injected failure if one is due,
 * and otherwise passes the command to body() with the label it acts on. body() changes or reads
 * the window's entry, or forwards events to the stream registry and the emitter. Tests seed
 * windows with add_page and read the outcome back through windows_json.
 */
#include "tools/e2e_server/e2e_bodies.h"

#include <fmt/format.h>

namespace ravo::e2e {

using Json = nlohmann::ordered_json;

namespace {

// A value of the wrong type counts as absent and gives the fallback, so callers that must reject
// bad input check the type themselves.
std::string text_arg(const Json& args, const char* key, std::string fallback) {
  if (args.is_object() && args.contains(key) && args[key].is_string())
    return args[key].get<std::string>();
  return fallback;
}

// Fractions are cut toward zero, so 12.9 becomes 12.
int int_arg(const Json& args, const char* key, int fallback) {
  if (args.is_object() && args.contains(key) && args[key].is_number())
    return static_cast<int>(args[key].get<double>());
  return fallback;
}

constexpr int kMonitorWidth = 1920;
constexpr int kMonitorHeight = 1080;

// The host's monitor record; without a window manager the work area is the
// whole screen, as under Xvfb.
Json monitor_json() {
  Json size = {{"width", kMonitorWidth}, {"height", kMonitorHeight}};
  Json origin = {{"x", 0}, {"y", 0}};
  return Json{{"name", "e2e"},
              {"position", origin},
              {"size", size},
              {"workArea", {{"position", origin}, {"size", size}}},
              {"scaleFactor", 1}};
}

// Starts from WindowState's defaults and overrides only what the options supply. An 800 by 600
// window with center set lands at (1920 - 800) / 2 = 560 and (1080 - 600) / 2 = 240.
WindowState created_window(const Json& options) {
  WindowState w;
  w.title = text_arg(options, "title", "");
  w.width = int_arg(options, "width", w.width);
  w.height = int_arg(options, "height", w.height);
  bool center = options.is_object() && options.contains("center") &&
                options["center"].is_boolean() && options["center"].get<bool>();
  if (center) {
    w.x = (kMonitorWidth - w.width) / 2;
    w.y = (kMonitorHeight - w.height) / 2;
  }
  // Read after centring, so an explicit x or y wins over the centred position, each axis on its
  // own.
  w.x = int_arg(options, "x", w.x);
  w.y = int_arg(options, "y", w.y);
  return w;
}

}  // namespace

// `call` has the form "module|command", the key that call() looks up. A second injection for the
// same key replaces the first, and a count of zero or less never fires.
void E2eBodies::inject_failure(std::string call, std::string error, int times) {
  std::lock_guard lock(mutex_);
  faults_[std::move(call)] = Fault{std::move(error), times};
}

void E2eBodies::add_page(const std::string& label) {
  std::lock_guard lock(mutex_);
  // An existing window keeps its state when its page is added again.
  windows_.try_emplace(label);
}

Json E2eBodies::windows_json() const {
  std::lock_guard lock(mutex_);
  Json states = Json::object();
  for (const auto& [label, w] : windows_) {
    states[label] = Json{
        {"visible", w.visible}, {"focused", w.focused},       {"always_on_top", w.always_on_top},
        {"zoom", w.zoom},       {"background", w.background}, {"title", w.title}};
  }
  return Json{{"created", created_}, {"windows", states}};
}

Result<Json> E2eBodies::call(std::string_view module, std::string_view command,
                             std::string_view caller, const Json& args) {
  // Held until body() has returned; body() takes no lock itself and relies on this one for
  // windows_ and created_.
  std::lock_guard lock(mutex_);
  auto fault = faults_.find(fmt::format("{}|{}", module, command));
  if (fault != faults_.end() && fault->second.times > 0) {
    // Copied out before the entry can be erased. With times = 2 the first two calls fail and the
    // third reaches body().
    std::string error = fault->second.error;
    if (--fault->second.times == 0) faults_.erase(fault);
    return Error(std::move(error));
  }
  // An explicit "label" argument names the window to act on; without one the caller acts on
  // itself.
  return body(module, command, text_arg(args, "label", std::string(caller)), args);
}

Result<Json> E2eBodies::body(std::string_view module, std::string_view command,
                             const std::string& label, const Json& args) {
  // Without both a stream registry and an emitter, event commands fall through to the unsupported
  // error at the end.
  if (module == "event" && streams_ != nullptr && emitter_ != nullptr) {
    std::string name = text_arg(args, "event", "");
    if (name.empty()) return Error("event name missing");
    if (command == "listen") {
      streams_->listen(label, name);
      return Json(nullptr);
    }
    if (command == "unlisten") {
      streams_->unlisten(label, name);
      return Json(nullptr);
    }
    if (command == "emit" || command == "emit_to") {
      // The emitter receives JSON text, so a missing payload is sent as the literal null.
      std::string payload = args.is_object() && args.contains("payload") ? args["payload"].dump()
                                                                         : "null";
      platform::EventTarget target =
          command == "emit" ? platform::EventTarget::all()
                            : platform::EventTarget::window(text_arg(args, "target", ""));
      TRY(emitter_->emit(name, std::move(payload), std::move(target)));
      return Json(nullptr);
    }
  }
  if (module == "webview") {
    if (command == "create_webview_window") {
      Json options = args.is_object() && args.contains("options") ? args["options"]
                                                                  : Json::object();
      std::string created = text_arg(options, "label", "");
      if (created.empty()) return Error("window label missing");
      // Two fast opens of one window both pass their lookup; the host
      // refuses the second.
      if (windows_.count(created) != 0)
        return Error::format("window label `{}` already exists", created);
      // Recorded after the duplicate check, so "created" lists the raw options of successful opens
      // only, in order.
      created_.push_back(options);
      windows_.emplace(created, created_window(options));
      return Json(nullptr);
    }
    if (command == "get_all_webviews") {
      Json labels = Json::array();
      for (const auto& [l, w] : windows_) labels.push_back(Json{{"label", l}, {"windowLabel", l}});
      return labels;
    }
    if (command == "set_webview_zoom") {
      if (!args.is_object() || !args.contains("value") || !args["value"].is_number())
        return Error("invalid zoom value");
      // Indexing adds an entry when the label is unknown, whereas the window commands below answer
      // with an error.
      windows_[label].zoom = args["value"].get<double>();
      return Json(nullptr);
    }
  }
  if (module == "window") {
    // The lookup precedes the command name, so even an unknown window command answers "window not
    // found" for a missing label.
    auto found = windows_.find(label);
    if (found == windows_.end()) return Error("window not found");
    WindowState& w = found->second;
    if (command == "show") {
      w.visible = true;
      return Json(nullptr);
    }
    if (command == "hide") {
      w.visible = false;
      return Json(nullptr);
    }
    if (command == "set_focus") {
      w.focused = true;
      return Json(nullptr);
    }
    if (command == "unminimize") return Json(nullptr);
    if (command == "close") {
      // This ends the life of `w`, so nothing may touch it afterwards. The label is then free for
      // a new window.
      windows_.erase(label);
      return Json(nullptr);
    }
    if (command == "is_visible") return Json(w.visible);
    if (command == "is_always_on_top") return Json(w.always_on_top);
    if (command == "set_always_on_top") {
      if (!args.is_object() || !args.contains("value") || !args["value"].is_boolean())
        return Error("invalid always-on-top value");
      w.always_on_top = args["value"].get<bool>();
      return Json(nullptr);
    }
    if (command == "set_title") {
      if (!args.is_object() || !args.contains("value") || !args["value"].is_string())
        return Error("invalid title");
      w.title = args["value"].get<std::string>();
      return Json(nullptr);
    }
    if (command == "current_monitor") return monitor_json();
    if (command == "scale_factor") return Json(1);
    if (command == "inner_size") return Json{{"width", w.width}, {"height", w.height}};
    if (command == "outer_position") return Json{{"x", w.x}, {"y", w.y}};
    if (command == "is_maximized" || command == "is_minimized") return Json(false);
    if (command == "set_background_color") {
      // Keeps the colour as JSON text, so [0,0,0,255] is stored as "[0,0,0,255]"; a missing colour
      // clears it.
      w.background = args.is_object() && args.contains("color") ? args["color"].dump() : "";
      return Json(nullptr);
    }
  }
  // Also reached by unknown commands of the modules handled above, since their branches return
  // only on a match.
  return Error::format("{}|{} is not supported on this platform", module, command);
}

}  // namespace ravo::e2e
