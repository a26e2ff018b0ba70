// Binders: the glue between a command's row and its body. Each reads the
// arguments in the row's order and runs the body.
#pragma once

#include "app/command_table.h"

namespace ravo {

// For rows whose body has not landed: the arguments are read (so argument
// errors are already the real ones), then "command {name} is not available
// yet".
Answer bind_unavailable_sync(AppHandle& app, const Payload& payload, const CommandRow& row);
void bind_unavailable_async(AppHandle& app, Invocation& invocation, const CommandRow& row);

Answer bind_save_download(AppHandle& app, const Payload& payload, const CommandRow& row);

std::string unavailable_text(std::string_view command);

}  // namespace ravo
