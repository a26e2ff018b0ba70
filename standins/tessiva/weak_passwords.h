// The few passwords this Hub calls too common: a sign-in with one is asked
// to change it, and a change to one is refused.
#pragma once

#include <string_view>

namespace tessiva {

bool is_weak_password(std::string_view password);

}  // namespace tessiva
