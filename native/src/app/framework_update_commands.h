// The framework's updater module (check, download, install,
// download_and_install) and process|restart, answered asynchronously: the
// network and disk work runs on the blocking pool, and a found update becomes
// a resource of the calling window.
#pragma once

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>

#include "app/invocation.h"
#include "updater/updater_service.h"

namespace ravo {

struct AppHandle;
class FrameworkRouter;

// Answers `invocation` when it is "plugin:updater|…" or
// "plugin:process|restart" (after the grant check) and returns true; returns
// false for every other name.
bool answer_update_command(AppHandle& app, FrameworkRouter& router, Invocation& invocation);

// The service the commands use, built on first use from the product's
// settings; tests put their own in first.
updater::UpdaterService& framework_updater(AppHandle& app);
void set_framework_updater_for_testing(std::unique_ptr<updater::UpdaterService> service);

// A service wired to `app` as the product's is (blocking pool, download
// events to the checking window, log to stderr), for `executable` and
// `settings`.
std::unique_ptr<updater::UpdaterService> make_framework_updater(
    AppHandle& app, const std::filesystem::path& executable, updater::UpdaterSettings settings);

// A test server's process|restart: the relaunch target is worked out from
// `executable` and checked as the product does, then handed to `record`
// instead of ending the program.
struct RestartSeam {
  std::filesystem::path executable;
  std::function<void(const std::filesystem::path& target)> record;
};
void set_restart_seam_for_testing(std::optional<RestartSeam> seam);

}  // namespace ravo
