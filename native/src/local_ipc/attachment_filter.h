// What of a `task_completed` event reaches the interface: the task's id,
// status and ok flag, and its attachment lists cut down to at most 20 entries
// of known, redacted members, each naming a file by a safe relative path or
// a file id.
#pragma once

#include "local_ipc/node_text_redaction.h"

#include <nlohmann/json.hpp>

namespace ravo::local_ipc {

inline constexpr std::size_t kMaxAttachmentsLooked = 20;

nlohmann::json filter_task_completed_payload(const nlohmann::json& data,
                                             const ConnectionSecrets& secrets);

// Always an array; elements in input order.
nlohmann::json filter_attachment_payload(const nlohmann::json& value,
                                         const ConnectionSecrets& secrets);

}  // namespace ravo::local_ipc
