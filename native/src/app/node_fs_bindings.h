// Binders of the node-file commands: read `req`, then run the body as one
// job on the blocking pool (every step blocks: the Hub check, the file work
// and the opener's answer).
#pragma once

#include "app/command_table.h"
#include "local_node_fs/node_fs_services.h"

#include <functional>
#include <string>

namespace ravo::platform {
class MainLoop;
class Opener;
}  // namespace ravo::platform

namespace ravo {

// The opener as the node-file jobs call it, on their own blocking-pool
// thread: a reveal waits on D-Bus for up to seconds, which must never stall
// the main loop.
std::function<Result<void>(local_node_fs::OpenerAction, const std::string&)> job_opener(
    platform::Opener& opener);

void bind_read_local_node_resource(AppHandle& app, Invocation& invocation, const CommandRow& row);
void bind_stage_local_node_attachment(AppHandle& app, Invocation& invocation,
                                      const CommandRow& row);
void bind_read_local_node_binary(AppHandle& app, Invocation& invocation, const CommandRow& row);
void bind_open_local_node_file(AppHandle& app, Invocation& invocation, const CommandRow& row);
void bind_reveal_local_node_file(AppHandle& app, Invocation& invocation, const CommandRow& row);
void bind_read_local_node_reply_attachments(AppHandle& app, Invocation& invocation,
                                            const CommandRow& row);

}  // namespace ravo
