/*
 * Runs each node-file command the same way: `req` is read on the calling thread, then the file
 * operation and the writing of its reply run as one job, which also sends the answer. The binders
 * supply just a request reader and a body; run_node_fs_command holds the argument errors, the
 * ownership of the responder and the internal-error answer. Jobs refer to the application by
 * reference, so it must outlive them.
 */
#include "app/node_fs_bindings.h"

#include "app/app_handle.h"
#include "app/arg_reader.h"
#include "common/executor.h"
#include "local_node_fs/file_commands.h"
#include "local_node_fs/file_requests.h"
#include "local_node_fs/reply_index.h"
#include "local_node_fs/resource_command.h"
#include "local_node_fs/resource_request.h"
#include "local_node_fs/staging.h"
#include "platform/api/main_loop.h"
#include "platform/api/opener.h"

#include <memory>

namespace ravo {

namespace {

namespace nfs = local_node_fs;

// Called inside the job, so each job has its own services, while the opener behind them is shared
// by all jobs.
nfs::NodeFsServices services_for(AppHandle& app) {
  return nfs::program_services(job_opener(app.opener));
}

// Reads `req` with `reader`, then runs `body(request, services)` on the
// blocking pool and answers its JSON. Nothing of the request is logged: it
// carries the Hub token.
template <typename Reader, typename Body>
void run_node_fs_command(AppHandle& app, Invocation& invocation, const CommandRow& row,
                         Reader reader, Body body) {
  ArgReader args(row, invocation.payload());
  // A reader error is answered here and no job is started.
  auto request = ARG_OR_ANSWER(invocation, args.record("req", reader));
  // Shared because both callbacks below need it; moving it into the job would leave the failure
  // callback nothing to answer with.
  auto responder = std::make_shared<Responder>(std::move(invocation.responder()));
  // A copy of its own, because the failure callback can run after this function has returned.
  const std::string name(row.name);
  app.executor.spawn_blocking(
      [&app, responder, body, req = std::move(request)]() mutable {
        const nfs::NodeFsServices services = services_for(app);
        // The body finishes before respond is called, so a body that throws has sent nothing and
        // the failure callback can still give the one answer.
        responder->respond(Answer::value(body(req, services)));
      },
      [responder, name] { responder->respond(Answer::failure(internal_error_text(name))); });
}

}  // namespace

// The returned function keeps a reference to the opener, which must therefore outlive every copy
// of it.
std::function<Result<void>(nfs::OpenerAction, const std::string&)> job_opener(
    platform::Opener& opener) {
  return [&opener](nfs::OpenerAction action, const std::string& path) {
    // Any action other than reveal opens the path. The opener's result is returned unchanged, so
    // its error text reaches the operation.
    return action == nfs::OpenerAction::reveal ? opener.reveal(path) : opener.open_path(path);
  };
}

void bind_read_local_node_resource(AppHandle& app, Invocation& invocation, const CommandRow& row) {
  run_node_fs_command(app, invocation, row, nfs::read_local_node_resource_request,
                      [](const nfs::LocalNodeResourceRequest& req, const nfs::NodeFsServices& s) {
                        // The operation's result is already in the form Answer::value takes, so
                        // there is no separate writer as in the other binders.
                        return nfs::run_node_resource_op(req, s);
                      });
}

void bind_stage_local_node_attachment(AppHandle& app, Invocation& invocation,
                                      const CommandRow& row) {
  run_node_fs_command(
      app, invocation, row, nfs::read_stage_request,
      [](const nfs::StageLocalAttachmentRequest& req, const nfs::NodeFsServices& s) {
        // Staging and writing the result both happen in the job, so an exception from either ends
        // in the same internal error.
        return nfs::write_stage_result(nfs::stage_local_node_attachment(req, s));
      });
}

void bind_read_local_node_binary(AppHandle& app, Invocation& invocation, const CommandRow& row) {
  // Open and reveal use this same request reader, so a change to its fields or error texts affects
  // all three commands.
  run_node_fs_command(app, invocation, row, nfs::read_node_file_path_request,
                      [](const nfs::LocalNodeFilePathRequest& req, const nfs::NodeFsServices& s) {
                        return nfs::write_local_node_binary_result(
                            nfs::read_local_node_binary(req, s));
                      });
}

void bind_open_local_node_file(AppHandle& app, Invocation& invocation, const CommandRow& row) {
  run_node_fs_command(app, invocation, row, nfs::read_node_file_path_request,
                      [](const nfs::LocalNodeFilePathRequest& req, const nfs::NodeFsServices& s) {
                        // Shares its result writer with reveal, which keeps the two replies in the
                        // same shape.
                        return nfs::write_local_node_file_result(nfs::open_local_node_file(req, s));
                      });
}

void bind_reveal_local_node_file(AppHandle& app, Invocation& invocation, const CommandRow& row) {
  run_node_fs_command(app, invocation, row, nfs::read_node_file_path_request,
                      [](const nfs::LocalNodeFilePathRequest& req, const nfs::NodeFsServices& s) {
                        // Differs from open only in the operation called; the choice of opener
                        // action is left to that operation.
                        return nfs::write_local_node_file_result(
                            nfs::reveal_local_node_file(req, s));
                      });
}

void bind_read_local_node_reply_attachments(AppHandle& app, Invocation& invocation,
                                            const CommandRow& row) {
  run_node_fs_command(app, invocation, row, nfs::read_reply_index_request,
                      [](const nfs::ReadLocalReplyIndexRequest& req, const nfs::NodeFsServices& s) {
                        // As with the other commands, what the operation reports, including a node
                        // that does not match, is written as a value and not as a failure.
                        return nfs::write_reply_index_result(
                            nfs::read_local_node_reply_attachments(req, s));
                      });
}

}  // namespace ravo
