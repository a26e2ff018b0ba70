/*
 * Reads the log request and the home directory on the calling thread, then moves both into one
 * blocking job that builds its context, runs the operation and answers.
 */
#include "app/node_log_bindings.h"

#include "app/app_handle.h"
#include "app/arg_reader.h"
#include "app/invocation.h"
#include "common/executor.h"
#include "local_node/node_identity.h"
#include "node_logs/node_log_context.h"

namespace ravo {

void bind_read_node_log(AppHandle& app, Invocation& invocation, const CommandRow& row) {
  ArgReader args(row, invocation.payload());
  auto request = ARG_OR_ANSWER(invocation, args.record("req", node_logs::read_node_log_request));
  // getenv races with setenv, so the home is read once, here.
  auto home = local_node::local_home_dir();
  // The job owns the responder and the request but only refers to the application, which must
  // outlive it.
  app.executor.spawn_blocking([&app, responder = std::move(invocation.responder()),
                               request = std::move(request), home = std::move(home)]() mutable {
    const node_logs::NodeLogContext context = node_logs::node_log_context(app.secrets, app.events);
    auto reply = node_logs::read_node_log(context, request, home);
    // An error from the operation becomes the failure text as it stands, without the "invalid
    // args" frame.
    responder.respond(reply.ok() ? Answer::value(node_logs::read_node_log_reply_json(*reply))
                                 : Answer::failure(reply.error()));
  });
}

}  // namespace ravo
