#include "desktop/tray_model_state.h"

namespace ravo::desktop {

// A poisoned lock means an earlier holder was unwound mid-way: the list is
// then neither trusted nor replaced.
bool TrayModelState::replace(std::vector<TrayItem> items) {
  auto locked = mutex_.lock();
  if (locked.poisoned) return false;
  items_ = std::move(items);
  return true;
}

std::optional<std::vector<TrayItem>> TrayModelState::snapshot() const {
  auto locked = mutex_.lock();
  if (locked.poisoned) return std::nullopt;
  return items_;
}

void TrayModelState::poison_for_testing() {
  try {
    auto locked = mutex_.lock();
    throw 0;
  } catch (int) {
  }
}

}  // namespace ravo::desktop
