// How a step of the installation ends: it goes on, or the installation fails
// with a message (an outcome with ok false). A broken installation is the
// Result's error text instead.
#pragma once

#include <string>

#include "common/result.h"
#include "local_daemon/install_records.h"

namespace ravo::local_daemon {

enum class StepFlow { kContinue, kFailed };

inline StepFlow fail_installation(DaemonInstallOutcome& outcome, std::string message) {
  outcome.ok = false;
  outcome.node_id.reset();
  outcome.error = std::move(message);
  return StepFlow::kFailed;
}

#define RAVO_STEP(expr)                                                \
  do {                                                                 \
    auto _ravo_step = (expr);                                          \
    if (_ravo_step.is_error()) return _ravo_step.release_error();      \
    if (_ravo_step.value() == ::ravo::local_daemon::StepFlow::kFailed) \
      return ::ravo::local_daemon::StepFlow::kFailed;                  \
  } while (0)

}  // namespace ravo::local_daemon
