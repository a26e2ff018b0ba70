/*
 * Puts the storage's own message behind one of two fixed texts, for a failed call or unreachable
 * storage.
 */
#include "platform/api/secret_store.h"

namespace ravo::platform {

Error secret_storage_failure(std::string_view detail) {
  return Error::format("Platform secure storage failure: {}", detail);
}

Error secret_storage_unreachable(std::string_view detail) {
  return Error::format("Couldn't access platform secure storage: {}", detail);
}

}  // namespace ravo::platform
