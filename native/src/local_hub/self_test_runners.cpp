#include "local_hub/self_test_runners.h"

#include "lib/data_root.h"

namespace ravo::local_hub {

namespace {

// Every runner opens with the same two refusals: the gate, then the data
// root, which must be an absolute path of its own so that a self-test can
// never reach the user's real workspace.
Result<void> prepare(std::size_t index) {
  TRY(check_self_test_gate(index));
  TRY(smoke_root_check());
  return ok();
}

}  // namespace

SelfTestRunnerTable packaged_self_test_runners() {
  SelfTestRunnerTable table;
  for (std::size_t i = 0; i < table.size(); ++i) {
    table[i] = [i]() -> Result<void> {
      TRY(prepare(i));
      return Error("not built yet");
    };
  }
  return table;
}

}  // namespace ravo::local_hub
