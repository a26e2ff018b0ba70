#include "app/local_hub_bindings.h"

#include "app/app_handle.h"
#include "app/arg_reader.h"
#include "app/invocation.h"
#include "common/executor.h"
#include "local_hub/local_data_commands.h"
#include "local_hub/local_hub_paths.h"
#include "local_hub/local_hub_supervisor.h"
#include "platform/api/opener.h"
#include "storage/file_helpers.h"

#include <memory>

namespace ravo {

namespace {

Result<void> open_logs_folder(platform::Opener& opener) {
  const std::string logs = TRY(local_hub::local_hub_logs_dir());
  TRY(storage::create_private_dir(logs));
  // Not waited for: a folder the file manager cannot show still answers null.
  return opener.open_path(logs);
}

}  // namespace

Answer bind_start_local_hub(AppHandle& app, const Payload&, const CommandRow&) {
  return answer_of(local_hub::ensure_local_hub_running(app.secrets));
}

Answer bind_stop_local_hub(AppHandle&, const Payload&, const CommandRow&) {
  return answer_of(local_hub::stop_local_hub());
}

Answer bind_restart_local_hub(AppHandle& app, const Payload&, const CommandRow&) {
  // No lock is held between the two: each takes the supervisor lock itself.
  if (auto stopped = local_hub::stop_local_hub(); stopped.is_error()) {
    return Answer::failure(stopped.error());
  }
  return answer_of(local_hub::ensure_local_hub_running(app.secrets));
}

Answer bind_local_hub_status(AppHandle&, const Payload&, const CommandRow&) {
  return answer_of(local_hub::local_hub_status());
}

void bind_open_local_hub_logs(AppHandle& app, Invocation& invocation, const CommandRow& row) {
  // Launching the file manager can take seconds: the main thread does not wait for it.
  auto responder = std::make_shared<Responder>(std::move(invocation.responder()));
  const std::string name(row.name);
  app.executor.spawn_blocking(
      [&app, responder] { responder->respond(answer_of(open_logs_folder(app.opener))); },
      [responder, name] { responder->respond(Answer::failure(internal_error_text(name))); });
}

Answer bind_backup_local_hub_data(AppHandle& app, const Payload&, const CommandRow&) {
  return answer_of(local_hub::backup_local_hub_data(app.secrets));
}

Answer bind_delete_local_hub_data(AppHandle& app, const Payload& payload, const CommandRow& row) {
  ArgReader args(row, payload);
  const std::string confirmation = ARG(args.text("confirmation"));
  return answer_of(local_hub::delete_local_hub_data(app.secrets, confirmation));
}

}  // namespace ravo
