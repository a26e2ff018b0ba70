/*
 * Maps the command line to a self-test index, runs the function in that slot and turns its result
 * into an exit status. The index ties the flag table and the runner table together, so both must
 * keep the same order.
 */
#include "selftest/self_test_selection.h"

#include <errno.h>
#include <unistd.h>

#include <string>

#include "selftest/self_test_runners.h"

namespace ravo::selftest {

std::optional<std::size_t> select_self_test(std::span<const std::string_view> args) {
  for (std::size_t i = 0; i < kSelfTestFlags.size(); ++i) {
    for (std::string_view arg : args) {
      if (arg == kSelfTestFlags[i].flag) return i;
    }
  }
  return std::nullopt;
}

namespace {

// One write(2) so that the line cannot interleave with another writer; loop
// only over short writes and interruptions.
void write_all(int fd, const std::string& bytes) {
  std::size_t done = 0;
  // After a short write of 40 out of 60 bytes, the next round sends the 20 left from offset 40. An
  // error other than EINTR drops the rest, and the exit status stays 1.
  while (done < bytes.size()) {
    ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      return;
    }
    done += static_cast<std::size_t>(n);
  }
}

}  // namespace

int run_self_test(std::size_t index, const SelfTestRunnerTable& runners, int stderr_fd) {
  const SelfTestFlag& flag = kSelfTestFlags[index];
  // An empty slot becomes an ordinary failure, as calling an empty std::function would throw.
  Result<void> result = runners[index] ? runners[index]() : Result<void>(Error("not built yet"));
  if (result.ok()) return 0;
  std::string line;
  line.reserve(flag.failure_prefix.size() + result.error().size() + 1);
  line.append(flag.failure_prefix);
  line.append(result.error());
  line.push_back('\n');
  write_all(stderr_fd, line);
  return 1;
}

int run_packaged_self_test(std::size_t index, int stderr_fd) {
  return run_self_test(index, packaged_self_test_runners(), stderr_fd);
}

}  // namespace ravo::selftest
