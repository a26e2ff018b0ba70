// The keys of an object's skipped members, so that a key repeated among
// them is still found. Records rarely carry many, so it keeps a short list
// and only builds a hash set once the list gets long.
#pragma once

#include <string_view>
#include <unordered_set>
#include <vector>

namespace ravo::json::detail {

class KeySet {
 public:
  // False when `key` was there already.
  bool insert(std::string_view key);

 private:
  std::vector<std::string_view> few_;
  std::unordered_set<std::string_view> many_;
};

}  // namespace ravo::json::detail
