/*
 * Checks an id byte by byte and turns a refusal into an error that callers can forward with TRY.
 */
#include "profiles/profile_id.h"

namespace ravo::profiles {

bool is_valid_profile_id(std::string_view id) {
  if (id.empty() || id.size() > 80) return false;
  // Explicit ASCII ranges keep the result independent of the locale.
  for (char c : id) {
    const bool letter = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
    const bool digit = c >= '0' && c <= '9';
    if (!letter && !digit && c != '-') return false;
  }
  return true;
}

Result<void> check_profile_id(std::string_view id) {
  if (!is_valid_profile_id(id)) return Error(std::string(kInvalidProfileIdText));
  return ok();
}

}  // namespace ravo::profiles
