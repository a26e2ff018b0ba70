// Texts for operating-system failures and child-process endings.
//
// These texts reach the user and peers verbatim, so they must not depend on
// the locale: GTK calls setlocale(LC_ALL, "") and strerror/strsignal would then
// answer in the user's language. The descriptions come from glibc's fixed
// English tables instead.
#pragma once

#include <string>

namespace ravo {

// "{description} (os error {err})", e.g. "No such file or directory (os error 2)".
// A number glibc has no description for gives "Unknown error {err} (os error {err})".
std::string os_error_text(int err);

// How a child ended, from a waitpid status: "exit status: 3",
// "signal: 9 (SIGKILL)", "signal: 11 (SIGSEGV) (core dumped)", or "signal: 40"
// for a signal without a short name (real-time signals).
std::string exit_status_text(int wait_status);

}  // namespace ravo
