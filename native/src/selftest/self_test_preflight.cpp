#include "selftest/self_test_flags.h"
#include "selftest/self_test_suites.h"
#include "storage/data_root.h"

namespace ravo::selftest {

Result<void> smoke_preflight(std::size_t index) {
  TRY(check_self_test_gate(index));
  // Without a root of its own a self-test would run on the user's real data
  // ("~/.ravo/app"), and a relative one would land the Hub's database, which
  // is resolved from the Hub's own working directory, somewhere else.
  TRY(storage::smoke_root_check());
  return ok();
}

}  // namespace ravo::selftest
