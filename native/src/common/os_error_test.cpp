/*
 * Pins the exact wording of both text functions. Exit statuses come from real forked children
 * where possible, and from hand-built numbers where the outcome would depend on the machine.
 */
#include "common/os_error.h"

#include <locale.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

namespace ravo {
namespace {

TEST(OsErrorText, DescriptionAndNumber) {
  EXPECT_EQ(os_error_text(ENOENT), "No such file or directory (os error 2)");
  EXPECT_EQ(os_error_text(EEXIST), "File exists (os error 17)");
  EXPECT_EQ(os_error_text(EFBIG), "File too large (os error 27)");
  EXPECT_EQ(os_error_text(4000), "Unknown error 4000 (os error 4000)");
  EXPECT_EQ(os_error_text(-1), "Unknown error -1 (os error -1)");
}

TEST(OsErrorText, IgnoresTheMessageLocale) {
  // The texts reach peers verbatim; a translated locale must not change them.
  const char* old = ::setlocale(LC_ALL, nullptr);
  // Copied at once, because a later setlocale call may overwrite the string it returned.
  std::string saved = old ? old : "C";
  // A locale that is not installed gives null and changes nothing, so the next one is tried.
  if (::setlocale(LC_ALL, "zh_CN.UTF-8") == nullptr &&
      ::setlocale(LC_ALL, "de_DE.UTF-8") == nullptr)
    ::setlocale(LC_ALL, "C.UTF-8");
  // EXPECT_EQ does not leave the test on failure, so the locale is still restored.
  EXPECT_EQ(os_error_text(ENOENT), "No such file or directory (os error 2)");
  ::setlocale(LC_ALL, saved.c_str());
}

// Takes a plain function pointer, so the lambdas passed in cannot capture. A body that returns
// ends the child with status 0.
int status_of_child(void (*body)()) {
  pid_t pid = ::fork();
  if (pid == 0) {
    body();
    ::_exit(0);
  }
  int status = 0;
  ::waitpid(pid, &status, 0);
  return status;
}

TEST(ExitStatusText, RealChildEndings) {
  EXPECT_EQ(exit_status_text(status_of_child([] { ::_exit(3); })), "exit status: 3");
  EXPECT_EQ(exit_status_text(status_of_child([] { ::_exit(0); })), "exit status: 0");
  EXPECT_EQ(exit_status_text(status_of_child([] { ::raise(SIGKILL); })), "signal: 9 (SIGKILL)");
  EXPECT_EQ(exit_status_text(status_of_child([] { ::raise(SIGTERM); })), "signal: 15 (SIGTERM)");
}

TEST(ExitStatusText, CoreDumpAndUnnamedSignals) {
  // Built by hand: a real core dump depends on the machine's core settings.
  EXPECT_EQ(exit_status_text(SIGSEGV | 0x80), "signal: 11 (SIGSEGV) (core dumped)");
  // SIGRTMIN is a run-time value in glibc, so the expected text is computed.
  EXPECT_EQ(exit_status_text(SIGRTMIN + 2), "signal: " + std::to_string(SIGRTMIN + 2));
}

}  // namespace
}  // namespace ravo
