#include "platform/api/event_emitter.h"

#include "platform/api/main_loop.h"
#include "platform/api/window_manager.h"

namespace ravo::platform {

MainLoopEventEmitter::MainLoopEventEmitter(MainLoop& loop, WindowManager& windows, Mode mode)
    : loop_(loop), windows_(windows), mode_(mode) {}

Result<void> MainLoopEventEmitter::emit(std::string name, std::string payload_json,
                                        EventTarget target) {
  if (mode_ == Mode::kDiscard) return ok();
  // Even on the main thread the event is queued rather than delivered at
  // once, so that it cannot overtake events posted earlier from elsewhere.
  loop_.post([&windows = windows_, name = std::move(name), payload = std::move(payload_json),
              target = std::move(target)] {
    // A window that is gone by now fails the delivery: its events are dropped.
    if (!target.is_all()) {
      (void)windows.deliver_event(target.label(), name, payload);
      return;
    }
    for (const std::string& label : windows.labels())
      (void)windows.deliver_event(label, name, payload);
  });
  return ok();
}

}  // namespace ravo::platform
