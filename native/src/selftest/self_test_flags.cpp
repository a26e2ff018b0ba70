#include "selftest/self_test_flags.h"

#include <stdlib.h>

#include <cstring>

namespace ravo::selftest {

bool packaged_smoke_gate_open() {
  const char* value = ::getenv("RAVO_PACKAGED_SMOKE");
  return value != nullptr && std::strcmp(value, "1") == 0;
}

Result<void> check_self_test_gate(std::size_t index) {
  if (!packaged_smoke_gate_open()) return Error(std::string(kSelfTestFlags[index].gate_text));
  return ok();
}

}  // namespace ravo::selftest
