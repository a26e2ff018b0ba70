/*
 * Builds a fresh object from what a node sent rather than deleting from it, so a member not named
 * here is dropped. The task filter copies three members through JSON redaction and passes both
 * attachment lists to the array filter, which hands its object elements one by one to the element
 * filter. Strings are redacted on the way out, and nothing is kept between calls.
 */
#include "local_ipc/attachment_filter.h"

#include "local_ipc/node_frame_values.h"
#include "local_ipc/normalize_relative_path.h"

namespace ravo::local_ipc {

namespace {

// The redacted text of a string member, when it is not empty.
std::optional<std::string> redacted_text(const nlohmann::json& element, std::string_view key,
                                         const ConnectionSecrets& secrets) {
  const std::string* text = string_member(element, key);
  if (text == nullptr) return std::nullopt;
  std::string shown = secrets.redact(*text);
  if (shown.empty()) return std::nullopt;
  return shown;
}

std::optional<nlohmann::json> filter_attachment(const nlohmann::json& element,
                                                const ConnectionSecrets& secrets) {
  nlohmann::json out = nlohmann::json::object();
  // Unlike the members below, the type is present in each result: a missing or empty one becomes
  // "file".
  out["type"] = redacted_text(element, "type", secrets).value_or("file");
  for (const char* key : {"file_id", "name", "mime", "local_node_id"}) {
    if (auto text = redacted_text(element, key, secrets)) out[key] = std::move(*text);
  }
  if (auto size = u64_member(element, "size")) out["size"] = *size;
  if (const std::string* path = string_member(element, "local_rel_path")) {
    // Only a path that stays inside the node's directory is shown.
    if (auto clean = normalize_relative_path(*path); clean && !clean->empty()) {
      out["local_rel_path"] = secrets.redact(*clean);
    }
  }
  if (auto local_only = bool_member(element, "local_only")) out["local_only"] = *local_only;
  // An entry must still name a file: {"name":"a.txt"} alone, or with a path that was refused
  // above, is dropped.
  if (!out.contains("local_rel_path") && !out.contains("file_id")) return std::nullopt;
  return out;
}

}  // namespace

nlohmann::json filter_attachment_payload(const nlohmann::json& value,
                                         const ConnectionSecrets& secrets) {
  nlohmann::json out = nlohmann::json::array();
  if (!value.is_array()) return out;
  std::size_t looked = 0;
  for (const auto& element : value) {
    // The count includes skipped elements, so the work is bounded by input position: after 20
    // non-objects a good 21st is not reached.
    if (looked++ == kMaxAttachmentsLooked) break;
    if (!element.is_object()) continue;
    if (auto filtered = filter_attachment(element, secrets)) out.push_back(std::move(*filtered));
  }
  return out;
}

nlohmann::json filter_task_completed_payload(const nlohmann::json& data,
                                             const ConnectionSecrets& secrets) {
  nlohmann::json out = nlohmann::json::object();
  for (const char* key : {"task_id", "status", "ok"}) {
    if (const nlohmann::json* found = member(data, key)) out[key] = secrets.redact_json(*found);
  }
  for (const char* key : {"reply_attachments", "attachments"}) {
    // A list that is present but not an array comes out as [], while an absent one stays absent.
    if (const nlohmann::json* found = member(data, key))
      out[key] = filter_attachment_payload(*found, secrets);
  }
  return out;
}

}  // namespace ravo::local_ipc
