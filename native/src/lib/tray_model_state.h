// The shell-wide list of tray entries (unread conversations), replaced whole
// by the interface and read by the tray menu and the tray panel.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "common/json/record_spec.h"
#include "common/poisonable_mutex.h"

namespace ravo {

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
  void replace(std::vector<TrayItem> items);
  std::vector<TrayItem> snapshot() const;

 private:
  mutable PoisonableMutex mutex_;
  std::vector<TrayItem> items_;
};

}  // namespace ravo
