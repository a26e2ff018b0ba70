// The profile commands' way to end every open local IPC connection when the
// active Hub account changes or a profile goes, so that no connection
// outlives the sign-in that opened it.
//
// The local IPC bridge registers its closer at start-up; until it does (and
// in builds without it) closing is a no-op. The closer runs with the profile
// registry lock held, must not take that lock, and must not throw.
#pragma once

namespace ravo::profiles {

using LocalIpcCloser = void (*)() noexcept;

// Installs the closer (nullptr: none). Returns the previous one, so a test
// can put it back.
LocalIpcCloser set_local_ipc_closer(LocalIpcCloser closer) noexcept;

// Closes every registered local IPC connection of every access scope.
void close_all_local_ipc_connections() noexcept;

}  // namespace ravo::profiles
