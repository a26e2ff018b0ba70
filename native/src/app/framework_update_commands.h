// The framework's updater module (check, download, install,
// download_and_install) and process|restart, answered asynchronously: the
// network and disk work runs on the blocking pool, and a found update becomes
// a resource of the calling window.
#pragma once

#include <memory>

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

}  // namespace ravo
