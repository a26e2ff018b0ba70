// The stand-in checks and writes password hashes with the desktop's own
// routine, so that a hash the credential recovery writes is exactly one the
// Hub accepts.
#pragma once

#include "common/password_hash.h"

namespace tessiva {

using ravo::check_password;
using ravo::hash_password;
using ravo::hash_password_with_salt;
using ravo::PasswordCheck;
using ravo::scrypt_key;
using ravo::spend_dummy_password_check;

}  // namespace tessiva
