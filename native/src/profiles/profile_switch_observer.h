// Who must hear that the active Hub account changed or a profile went: the
// program's local IPC bridge, so that no node connection outlives the
// sign-in that opened it. The profiles module knows nothing of it; the
// program registers it at start-up (app/profile_start_up), and until then,
// and in programs that register none, a switch tells nobody.
#pragma once

namespace ravo::profiles {

// Runs with the profile registry lock held, after the index was saved; it
// must not take that lock, and cannot throw.
using ProfileSwitchObserver = void (*)() noexcept;

// Registers the one observer (nullptr: none). Returns the previous one, so a
// test can put it back.
ProfileSwitchObserver set_profile_switch_observer(ProfileSwitchObserver observer) noexcept;

// What the profile commands call after a switch or a removal.
void notify_profile_switch() noexcept;

}  // namespace ravo::profiles
