// The one entry through which every page reaches the native commands.
#pragma once

#include "app/invocation.h"

namespace ravo {

struct AppHandle;

// Runs the command that `invocation` names. Returns false for a name that is
// not exactly one of the table's, leaving the invocation untouched and
// unanswered (the bridge answers "Command {name} not found"). Returns true
// when the command took the invocation: a synchronous command has answered
// before this returns; an asynchronous one answers later from its task.
//
// A body that throws is answered "internal error in command {name}"; the
// exception's text is never shown or logged, since it may quote arguments.
bool dispatch_invoke_command(AppHandle& app, Invocation& invocation);

struct CommandRow;

// Runs `invocation` through `row` with the dispatcher's guards (the second
// half of dispatch_invoke_command, after the name lookup).
void dispatch_row(AppHandle& app, Invocation& invocation, const CommandRow& row);

}  // namespace ravo
