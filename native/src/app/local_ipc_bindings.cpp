#include "app/local_ipc_bindings.h"

#include "app/app_handle.h"
#include "app/arg_reader.h"
#include "app/invocation.h"
#include "common/executor.h"
#include "local_ipc/local_ipc_operations.h"

namespace ravo {

void bind_local_ipc_command(AppHandle& app, Invocation& invocation, const CommandRow& row) {
  ArgReader args(row, invocation.payload());
  local_ipc::LocalIpcRequest request =
      ARG_OR_ANSWER(invocation, args.record("req", local_ipc::read_local_ipc_request));
  // `req` carries the Hub token: it is never logged. A task that throws
  // drops its responder, which answers "internal error in command ...".
  app.executor.spawn_blocking(
      [&app, owned = std::move(request), responder = std::move(invocation.responder())]() mutable {
        const local_ipc::LocalIpcContext context =
            local_ipc::default_local_ipc_context(local_ipc::make_window_event_sink(app.events));
        const std::string text =
            local_ipc::write_local_ipc_result(local_ipc::run_local_ipc_operation(owned, context));
        // The record's own member order survives: ordered_json keeps it.
        responder.respond(Answer::value(nlohmann::ordered_json::parse(text)));
      });
}

}  // namespace ravo
