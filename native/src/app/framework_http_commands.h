// The framework's http module, the interface's fallback transport: fetch
// (one raw request frame), fetch_send, fetch_read_body, fetch_cancel and
// fetch_cancel_body, answered from the plugin's own HTTP loop. Requests
// belong to the window that made them.
#pragma once

#include <string>

#include "app/invocation.h"

namespace ravo {

struct AppHandle;

// Answers `invocation` when it is "plugin:http|…" (after the grant and scope
// checks) and returns true; false for every other name.
bool answer_http_command(AppHandle& app, Invocation& invocation);

// The window navigated or closed: its requests are cancelled.
void cancel_http_requests_of(const std::string& label);

}  // namespace ravo
