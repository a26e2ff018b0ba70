// The framework's desktop modules: opener (open_url, reveal_item_in_dir),
// dialog (save, open), clipboard-manager (write_image) and notification
// (is_permission_granted, request_permission, notify). Each checks the
// caller's grant first; the opener and image work runs on the blocking pool
// and the dialogs answer when the user has chosen, so all of them answer
// through the responder, possibly later.
#pragma once

#include "app/invocation.h"

namespace ravo {

struct AppHandle;

// Answers `invocation` and returns true when it is one of the commands
// above; returns false for every other name (the router answers those).
bool answer_desktop_command(AppHandle& app, Invocation& invocation);

}  // namespace ravo
