// The desktop-module framework calls of the end-to-end server's pages: no
// real windows, only what a test needs to see (which windows were asked for,
// each window's zoom, pin and title), plus failures a test injects. Window
// calls answer as the GTK host does: an unknown label is "window not found",
// a second window under a label is refused.
#pragma once

#include <cstdint>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "app/framework_router.h"
#include "platform/api/event_emitter.h"
#include "tools/e2e_server/e2e_event_streams.h"

namespace ravo::e2e {

// Sizes and positions are physical pixels on the one fixed monitor
// (1920 x 1080 at scale 1), so they equal the logical values a page asked for.
struct WindowState {
  bool visible = true;
  bool focused = false;
  bool always_on_top = false;
  double zoom = 1.0;
  std::string background;
  std::string title;
  int x = 0;
  int y = 0;
  int width = 800;
  int height = 600;
};

class E2eBodies final : public FrameworkBodies {
 public:
  Result<nlohmann::ordered_json> call(std::string_view module, std::string_view command,
                                      std::string_view caller,
                                      const nlohmann::ordered_json& args) override;

  // `call` is "module|command"; the next `times` calls fail with `error`.
  void inject_failure(std::string call, std::string error, int times);
  void add_page(const std::string& label);
  // Where the event module's calls go; both outlive the bodies.
  void attach_events(EventStreams& streams, platform::EventEmitter& emitter) {
    streams_ = &streams;
    emitter_ = &emitter;
  }
  nlohmann::ordered_json windows_json() const;

 private:
  Result<nlohmann::ordered_json> body(std::string_view module, std::string_view command,
                                      const std::string& label, const nlohmann::ordered_json& args);

  struct Fault {
    std::string error;
    int times = 0;
  };
  EventStreams* streams_ = nullptr;
  platform::EventEmitter* emitter_ = nullptr;
  mutable std::mutex mutex_;
  std::map<std::string, WindowState> windows_;
  std::vector<nlohmann::ordered_json> created_;
  std::map<std::string, Fault> faults_;
};

}  // namespace ravo::e2e
