// Handles the framework's plugins give the page for native objects, closed by
// "plugin:resources|close". Main thread only.
#pragma once

#include <cstdint>
#include <functional>
#include <map>

#include "common/result.h"

namespace ravo {

class ResourceTable {
 public:
  // Registers a resource; `on_close` runs once when the page closes it.
  std::uint32_t add(std::function<void()> on_close);
  // "invalid resource id {rid}" for an id that is not open.
  Result<void> close(std::uint32_t rid);

 private:
  std::uint32_t next_ = 1;
  std::map<std::uint32_t, std::function<void()>> open_;
};

}  // namespace ravo
