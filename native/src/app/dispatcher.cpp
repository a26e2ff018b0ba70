#include "app/dispatcher.h"

#include <stdio.h>

#include "app/app_handle.h"
#include "app/command_table.h"
#include "common/executor.h"

namespace ravo {

namespace {

// Diagnostics name the command only: argument values and exception texts may
// carry tokens.
void log_internal_error(std::string_view command) {
  ::fprintf(stderr, "[ipc] command %.*s failed with an internal error\n",
            static_cast<int>(command.size()), command.data());
}

Answer run_sync(AppHandle& app, const Payload& payload, const CommandRow& row) {
  try {
    return row.sync(app, payload, row);
  } catch (...) {
    log_internal_error(row.name);
    return Answer::failure(internal_error_text(row.name));
  }
}

void run_async(AppHandle& app, Invocation& invocation, const CommandRow& row) {
  try {
    row.async(app, invocation, row);
  } catch (...) {
    log_internal_error(row.name);
  }
  // A body that neither answered nor handed its responder on would leave the
  // page waiting forever.
  if (!invocation.responder().answered())
    invocation.respond(Answer::failure(internal_error_text(row.name)));
}

}  // namespace

bool dispatch_invoke_command(AppHandle& app, Invocation& invocation) {
  const CommandRow* row = find_command(invocation.name());
  if (row == nullptr) return false;
  dispatch_row(app, invocation, *row);
  return true;
}

void dispatch_row(AppHandle& app, Invocation& invocation, const CommandRow& row) {
  if (row.mode == RunMode::kSync) {
    invocation.respond(run_sync(app, invocation.payload(), row));
    return;
  }
  // The invocation moves whole into the task; its arguments are read there.
  const CommandRow* r = &row;
  app.executor.spawn(
      [&app, r, owned = std::move(invocation)]() mutable { run_async(app, owned, *r); });
}

}  // namespace ravo
