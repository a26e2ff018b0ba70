// The writable storage behind supervisor_settings(). Included only by its
// own implementation and by the test fixture library.
#pragma once

#include "local_hub/supervisor_settings.h"

namespace ravo::local_hub::detail {

SupervisorSettings& supervisor_settings_storage();

}  // namespace ravo::local_hub::detail
