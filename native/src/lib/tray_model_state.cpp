#include "lib/tray_model_state.h"

namespace ravo {

// The list is only ever replaced whole, so a holder unwound mid-way cannot
// leave it half-updated: a poisoned lock is safe to keep using here.
void TrayModelState::replace(std::vector<TrayItem> items) {
  auto locked = mutex_.lock();
  items_ = std::move(items);
}

std::vector<TrayItem> TrayModelState::snapshot() const {
  auto locked = mutex_.lock();
  return items_;
}

}  // namespace ravo
