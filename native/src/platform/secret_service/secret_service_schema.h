// The schema of the store's items, shared with the tests that plant, count
// or lock items behind the store's back, so that they find exactly what the
// store finds.
#pragma once

#include <libsecret/secret.h>

namespace ravo::platform {

const SecretSchema& secret_service_item_schema();

}  // namespace ravo::platform
