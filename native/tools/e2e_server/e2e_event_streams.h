// Events to the end-to-end server's pages: each page opens one event stream
// (GET /__test/events with its token); the framework's listen calls say which
// names it wants; the native emitter's deliveries go to the streams of the
// windows that listen. A window's registry is cleared when its stream ends.
// A page listens over the bridge while its stream may still be connecting;
// what is delivered to it then waits and is sent once the stream opens, as
// the desktop host never drops an event a page listens to.
#pragma once

#include <condition_variable>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>

#include "platform/api/window_manager.h"

namespace ravo::e2e {

class EventStreams {
 public:
  struct Stream {
    std::deque<std::string> frames;
    bool closed = false;
  };

  std::shared_ptr<Stream> open(const std::string& label);
  void end(const std::string& label, const std::shared_ptr<Stream>& stream);
  // Waits up to `ms` for a frame; empty when none (or closed).
  std::string next(const std::shared_ptr<Stream>& stream, int ms);
  void close_all();

  void listen(const std::string& label, const std::string& name);
  void unlisten(const std::string& label, const std::string& name);
  void deliver(std::string_view label, std::string_view name, std::string_view payload_json);

 private:
  std::mutex mutex_;
  std::condition_variable wake_;
  std::map<std::string, std::shared_ptr<Stream>, std::less<>> streams_;
  std::map<std::string, std::set<std::string, std::less<>>, std::less<>> listening_;
  std::map<std::string, std::deque<std::string>, std::less<>> waiting_;
};

// The headless window manager with event delivery to the pages' streams.
class StreamingWindows final : public platform::WindowManager {
 public:
  StreamingWindows(platform::WindowManager& inner, EventStreams& streams)
      : inner_(inner), streams_(streams) {}

  bool exists(std::string_view label) const override { return inner_.exists(label); }
  std::vector<std::string> labels() const override { return inner_.labels(); }
  Result<void> create(std::string_view label, const platform::WindowOptions& options) override {
    return inner_.create(label, options);
  }
  Result<void> show(std::string_view label) override { return inner_.show(label); }
  Result<void> hide(std::string_view label) override { return inner_.hide(label); }
  Result<void> focus(std::string_view label) override { return inner_.focus(label); }
  Result<void> unminimize(std::string_view label) override { return inner_.unminimize(label); }
  Result<void> close(std::string_view label) override { return inner_.close(label); }
  Result<bool> is_visible(std::string_view label) override { return inner_.is_visible(label); }
  Result<void> set_logical_size(std::string_view label, platform::LogicalSize size) override {
    return inner_.set_logical_size(label, size);
  }
  Result<platform::PhysicalSize> outer_physical_size(std::string_view label) override {
    return inner_.outer_physical_size(label);
  }
  Result<void> set_physical_position(std::string_view label,
                                     platform::PhysicalPosition position) override {
    return inner_.set_physical_position(label, position);
  }
  Result<std::optional<platform::Monitor>> monitor_of(std::string_view label) override {
    return inner_.monitor_of(label);
  }
  Result<void> on_focus_lost(std::string_view label, std::function<void()> on_lost) override {
    return inner_.on_focus_lost(label, std::move(on_lost));
  }
  Result<void> deliver_event(std::string_view label, std::string_view name,
                             std::string_view payload_json) override {
    Result<void> recorded = inner_.deliver_event(label, name, payload_json);
    if (recorded.ok()) streams_.deliver(label, name, payload_json);
    return recorded;
  }

 private:
  platform::WindowManager& inner_;
  EventStreams& streams_;
};

}  // namespace ravo::e2e
