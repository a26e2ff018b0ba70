#include "local_daemon/install_lock.h"

namespace ravo::local_daemon {

PoisonableMutex& installation_mutex() {
  static PoisonableMutex mutex;
  return mutex;
}

}  // namespace ravo::local_daemon
