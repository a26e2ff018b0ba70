#include "app/profile_start_up.h"

#include <stdio.h>

#include <string>

#include "profiles/leftover_temporaries.h"

namespace ravo {

void start_profiles() {
  const Result<void> swept = profiles::remove_leftover_temporaries();
  if (swept.is_error()) {
    const std::string line = "[profiles] leftover temporary files stay: " + swept.error() + "\n";
    (void)fwrite(line.data(), 1, line.size(), stderr);
  }
}

}  // namespace ravo
