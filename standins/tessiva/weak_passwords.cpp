/*
 * Looks for an exact match in a fixed list of four, so a variant in case or length is not weak.
 */
#include "weak_passwords.h"

#include <array>

namespace tessiva {

bool is_weak_password(std::string_view password) {
  constexpr std::array<std::string_view, 4> kWeak = {"password1", "12345678", "qwerty123",
                                                     "11111111"};
  for (std::string_view weak : kWeak) {
    if (password == weak) return true;
  }
  return false;
}

}  // namespace tessiva
