/*
 * Scans a list for the first 16 distinct keys; the 17th moves them all into the hash set used from
 * then on.
 */
#include "common/json/key_set.h"

namespace ravo::json {

// Only views are stored, so the key texts must outlive the set.
bool detail::KeySet::insert(std::string_view key) {
  constexpr std::size_t kFew = 16;
  if (many_.empty()) {
    for (std::string_view k : few_) {
      if (k == key) return false;
    }
    if (few_.size() < kFew) {
      few_.push_back(key);
      return true;
    }
    many_.insert(few_.begin(), few_.end());
  }
  return many_.insert(key).second;
}

}  // namespace ravo::json
