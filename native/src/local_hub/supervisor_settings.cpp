#include "local_hub/supervisor_settings.h"

#include "local_hub/supervisor_settings_storage.h"

namespace ravo::local_hub {

namespace detail {

SupervisorSettings& supervisor_settings_storage() {
  // Never destroyed: detached watchdogs may read it while statics unwind.
  static auto* settings = new SupervisorSettings;
  return *settings;
}

}  // namespace detail

const SupervisorSettings& supervisor_settings() { return detail::supervisor_settings_storage(); }

}  // namespace ravo::local_hub
