/*
 * Answers the updater commands and process|restart for the windows that may use them.
 * answer_update_command matches the name and checks the grant, then hands over to restart, to
 * check, or to one of three service methods picked by name. A check comes back through a callback,
 * moves to the main loop and registers the found update there. The resource id it answers with is
 * what the later download and install commands must send. The service and the restart seam are
 * process-wide and share one mutex, which covers the two variables but not the work done through
 * them.
 */
#include "app/framework_update_commands.h"

#include <cstdio>
#include <mutex>

#include "app/app_config.h"
#include "app/app_handle.h"
#include "app/framework_router.h"
#include "app/permission_table.h"
#include "common/executor.h"
#include "common/json/dom.h"
#include "platform/api/event_emitter.h"
#include "platform/api/main_loop.h"
#include "updater/relaunch.h"

namespace ravo {

namespace {

using Json = nlohmann::ordered_json;

std::mutex service_mutex;
std::unique_ptr<updater::UpdaterService> service;  // guarded by service_mutex
std::optional<RestartSeam> restart_seam;           // guarded by service_mutex

// Hands out a copy, so that the recorder is called without the mutex held.
std::optional<RestartSeam> current_restart_seam() {
  std::lock_guard lock(service_mutex);
  return restart_seam;
}

// A raw byte payload counts as an object without keys: a check then runs with the default timeout,
// while download and install answer "invalid resource id".
Json arguments(const Invocation& invocation) {
  if (invocation.payload().is_bytes()) return Json::object();
  return json::to_ordered_json(invocation.payload().root());
}

Result<std::uint32_t> rid_argument(const Json& args) {
  const Json* rid = args.is_object() && args.contains("rid") ? &args["rid"] : nullptr;
  // The type test refuses strings, fractions and negative numbers. The range is tested on 64 bits
  // before narrowing, as 4294967296 would otherwise become id 0.
  if (rid == nullptr || !rid->is_number_unsigned() || rid->get<std::uint64_t>() > UINT32_MAX) {
    return Error("invalid resource id");
  }
  return rid->get<std::uint32_t>();
}

// {timeout} in milliseconds, 20000 when absent or null.
Result<long> timeout_argument(const Json& args) {
  if (!args.is_object() || !args.contains("timeout") || args["timeout"].is_null()) {
    return updater::kDefaultCheckTimeoutMs;
  }
  const Json& t = args["timeout"];
  // The ceiling is one day, 24 * 3600 * 1000 = 86400000 ms, which is itself accepted; 86400001 is
  // refused. Zero passes, and the ceiling fits a 32-bit long.
  if (!t.is_number_unsigned() || t.get<std::uint64_t>() > 24ull * 3600 * 1000) {
    return Error("invalid update check timeout");
  }
  return static_cast<long>(t.get<std::uint64_t>());
}

void respond(Responder& responder, Result<Json> result) {
  if (!result.ok()) {
    responder.respond(Answer::failure(result.error()));
  } else {
    responder.respond(Answer::value(*result));
  }
}

void check(AppHandle& app, FrameworkRouter& router, Invocation& invocation) {
  auto timeout = timeout_argument(arguments(invocation));
  if (!timeout.ok()) return invocation.respond(Answer::failure(timeout.error()));
  // From here on the invocation can no longer answer, so the timeout error above has to be sent
  // first. The responder is shared because both the callback and the task it posts hold it.
  auto responder = std::make_shared<Responder>(std::move(invocation.responder()));
  // Copied, because the callback may run after the invocation is gone.
  std::string view = invocation.webview_label();
  updater::UpdaterService& updater = framework_updater(app);
  updater.check(*timeout, [&app, &router, &updater, responder,
                           view](Result<std::optional<updater::UpdateManifest>> found) mutable {
    if (!found.ok()) return responder->respond(Answer::failure(found.error()));
    // No newer version is a success answered with null, and no resource is registered for it.
    if (!found->has_value()) return responder->respond(Answer::null());
    // Resources belong to the main thread.
    auto manifest = std::make_shared<updater::UpdateManifest>(std::move(**found));
    app.main_loop.post([&router, &updater, responder, view, manifest] {
      // The close callback needs the id, but add only returns the id once it has the callback. The
      // holder bridges this: if add returns 7, the holder is set to 7 and closing the resource
      // calls forget(7).
      auto rid_holder = std::make_shared<std::uint32_t>(0);
      std::uint32_t rid =
          router.resources().add([&updater, rid_holder] { updater.forget(*rid_holder); });
      *rid_holder = rid;
      // The manifest is stored with the window's label, which lets the service refuse the id when
      // another window sends it.
      responder->respond(Answer::value(updater.remember(rid, view, std::move(*manifest))));
    });
  });
}

void restart(AppHandle& app, Invocation& invocation) {
  const updater::StartupImage& image = updater::startup_image();
  std::optional<RestartSeam> seam = current_restart_seam();
  auto target = updater::relaunch_target(seam ? seam->executable : image.executable);
  // Checked before anything is scheduled: on failure the page gets the error and the program keeps
  // running.
  if (auto ready = updater::check_relaunch_target(target); !ready.ok()) {
    return invocation.respond(Answer::failure(ready.error()));
  }
  if (seam) {
    seam->record(target);
    return invocation.respond(Answer::null());
  }
  // The order matters: the relaunch is recorded first so that it is pending when the loop ends,
  // and the page is answered before the exit is requested.
  updater::request_relaunch(target, image.arguments);
  invocation.respond(Answer::null());
  // The invocation is already answered, so a refused exit can only be reported on stderr.
  if (auto exiting = app.main_loop.request_exit(0); !exiting.ok()) {
    std::fprintf(stderr, "[process] relaunch failed: %s\n", exiting.error().c_str());
  }
}

}  // namespace

// The hooks keep a reference to `app`, which must therefore outlive the returned service.
std::unique_ptr<updater::UpdaterService> make_framework_updater(
    AppHandle& app, const std::filesystem::path& executable, updater::UpdaterSettings settings) {
  updater::UpdaterService::Hooks hooks;
  hooks.run_blocking = [&app](UniqueTask task) { app.executor.spawn_blocking(std::move(task)); };
  hooks.emit = [&app](const std::string& view, std::string name, std::string payload) {
    (void)app.events.emit(std::move(name), std::move(payload), platform::EventTarget::window(view));
  };
  hooks.log = [](const std::string& line) { std::fprintf(stderr, "%s\n", line.c_str()); };
  return std::make_unique<updater::UpdaterService>(
      executable, std::move(settings), std::string(kAppConfig.version), std::move(hooks));
}

updater::UpdaterService& framework_updater(AppHandle& app) {
  // Held while the service is built, so two first callers cannot create two. The mutex is not
  // recursive: nothing called from here may lock it again.
  std::lock_guard lock(service_mutex);
  if (!service) {
    service = make_framework_updater(app, updater::startup_image().executable,
                                     updater::product_updater_settings());
  }
  return *service;
}

void set_restart_seam_for_testing(std::optional<RestartSeam> seam) {
  std::lock_guard lock(service_mutex);
  restart_seam = std::move(seam);
}

// Destroys the previous service, so no command may still be using a reference from
// framework_updater. With null, the next use builds the product's service again.
void set_framework_updater_for_testing(std::unique_ptr<updater::UpdaterService> replacement) {
  std::lock_guard lock(service_mutex);
  service = std::move(replacement);
}

bool answer_update_command(AppHandle& app, FrameworkRouter& router, Invocation& invocation) {
  std::string_view name = invocation.name();
  constexpr std::string_view kPlugin = "plugin:";
  if (!name.starts_with(kPlugin)) return false;
  std::string_view key = name.substr(kPlugin.size());
  bool is_updater = key.starts_with("updater|");
  if (!is_updater && key != "process|restart") return false;
  // The grant is checked before the command name is known to exist, so a window without it gets
  // the same kind of refusal for unknown names. A refusal returns true, because the command has
  // been answered.
  if (auto granted = check_framework_grant(key, invocation.webview_label()); !granted.ok()) {
    invocation.respond(Answer::failure(granted.error()));
    return true;
  }
  if (!is_updater) {
    restart(app, invocation);
    return true;
  }
  std::string_view command = key.substr(std::string_view("updater|").size());
  if (command == "check") {
    check(app, router, invocation);
    return true;
  }
  using Step = void (updater::UpdaterService::*)(const std::string&, std::uint32_t,
                                                 updater::UpdaterService::Reply);
  // The three steps share one signature, so a member pointer selects between them; null marks a
  // name outside this list.
  Step step = command == "download"               ? &updater::UpdaterService::download
              : command == "install"              ? &updater::UpdaterService::install
              : command == "download_and_install" ? &updater::UpdaterService::download_and_install
                                                  : nullptr;
  if (step == nullptr) {
    invocation.respond(
        Answer::failure(fmt::format("updater|{} is not supported on this platform", command)));
    return true;
  }
  updater::UpdaterService& updater = framework_updater(app);
  // Tested before the id is read, so an unsupported service gives its own reason even when the id
  // is bad.
  if (updater.unsupported()) {
    invocation.respond(Answer::failure(*updater.unsupported()));
    return true;
  }
  auto rid = rid_argument(arguments(invocation));
  if (!rid.ok()) {
    invocation.respond(Answer::failure(rid.error()));
    return true;
  }
  auto responder = std::make_shared<Responder>(std::move(invocation.responder()));
  (updater.*step)(invocation.webview_label(), *rid,
                  [responder](Result<Json> result) { respond(*responder, std::move(result)); });
  return true;
}

}  // namespace ravo
