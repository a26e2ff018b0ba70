// The one Hub child this process supervises, in a process-wide slot under
// the supervisor lock. Lock order: the supervisor lock, then the profile
// registry lock; nothing takes them the other way round.
#pragma once

#include <atomic>
#include <optional>
#include <string>
#include <string_view>

#include "common/poisonable_mutex.h"
#include "local_hub/hub_child.h"

namespace ravo::local_hub {

inline constexpr std::string_view kSupervisorPoisonedText = "local Hub supervisor lock poisoned";

struct SupervisedHub {
  std::string lock_path;
  std::string supervision_id;
  ChildHandle child;
};

struct SupervisorState {
  PoisonableMutex mutex;
  std::optional<SupervisedHub> slot;
  std::atomic<int> live_watchdogs{0};
};

// Created on first use and never destroyed: a detached watchdog may wake
// while static destructors run at exit.
SupervisorState& supervisor_state();

// Empties the slot; a child given up before its status was collected is
// reaped later.
void release_supervised_hub(std::optional<SupervisedHub>& slot);

// How many watchdog threads are still running (tests wait for 0).
int live_watchdog_count();

}  // namespace ravo::local_hub
