/*
 * Hands out increasing ids for close callbacks and runs a callback when its id is closed.
 */
#include "app/resource_table.h"

namespace ravo {

std::uint32_t ResourceTable::add(std::function<void()> on_close) {
  std::uint32_t rid = next_++;
  open_.emplace(rid, std::move(on_close));
  return rid;
}

Result<void> ResourceTable::close(std::uint32_t rid) {
  auto it = open_.find(rid);
  if (it == open_.end()) return Error::format("invalid resource id {}", rid);
  // Moved out and erased before the call: a callback that closes its own id again gets the error
  // instead of running twice, and it may change the map freely.
  std::function<void()> on_close = std::move(it->second);
  open_.erase(it);
  if (on_close) on_close();
  return ok();
}

}  // namespace ravo
