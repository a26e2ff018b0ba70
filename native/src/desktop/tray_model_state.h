// The shell-wide list of tray entries (unread conversations), replaced whole
// by the interface and read by the tray menu and the tray panel.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "common/json/record_table.h"
#include "common/poisonable_mutex.h"

namespace ravo::desktop {

struct TrayItem {
  std::string alias;
  std::uint32_t count = 0;

  bool operator==(const TrayItem&) const = default;
};

// The interface sends each entry as {alias, count} (other members ignored) or
// as [alias, count].
inline const json::RecordSpec<TrayItem>& json_spec(json::Tag<TrayItem>) {
  using namespace json;
  static const RecordSpec<TrayItem> spec{
      .expecting = "struct TrayItem",
      .array_form = ArrayForm::accepted,
      .fields = {field<&TrayItem::alias>("alias"), field<&TrayItem::count, U32Count>("count")}};
  return spec;
}

class TrayModelState {
 public:
  // False when the lock is poisoned: the old list is kept then.
  bool replace(std::vector<TrayItem> items);
  // nullopt when the lock is poisoned.
  std::optional<std::vector<TrayItem>> snapshot() const;

  // Tests only: poisons the lock, as a holder unwound by an exception would.
  void poison_for_testing();
  void clear_poison_for_testing() { mutex_.clear_poison(); }

 private:
  mutable PoisonableMutex mutex_;
  std::vector<TrayItem> items_;
};

}  // namespace ravo::desktop
