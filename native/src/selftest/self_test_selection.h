// The program's choice at start: the packaged self-test that a command-line
// flag selects, run in place of the desktop application.
#pragma once

#include <optional>
#include <span>
#include <string_view>

#include "selftest/self_test_flags.h"

namespace ravo::selftest {

// The index in kSelfTestFlags of the self-test that `args` (the program path
// included) selects: flags are tried in table order, and a flag matches an
// argument only when both are byte for byte equal. nullopt when none matches.
std::optional<std::size_t> select_self_test(std::span<const std::string_view> args);

// Runs the selected self-test and turns its result into the exit status: 0 on
// success with nothing written, 1 after writing the flag's failure prefix, the
// failure text unchanged and one line feed to `stderr_fd` in a single write.
int run_self_test(std::size_t index, const SelfTestRunnerTable& runners, int stderr_fd);

// The same with the packaged runners.
int run_packaged_self_test(std::size_t index, int stderr_fd);

}  // namespace ravo::selftest
