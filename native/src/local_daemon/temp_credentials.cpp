#include "local_daemon/temp_credentials.h"

#include <unistd.h>

#include <nlohmann/json.hpp>

#include "common/json/dom.h"
#include "local_daemon/json_text.h"
#include "storage/file_helpers.h"

namespace ravo::local_daemon {

std::string temp_credentials_text(const std::string& hub,
                                  const std::optional<std::string>& network_id,
                                  const std::optional<std::string>& token) {
  nlohmann::ordered_json out = nlohmann::ordered_json::object();
  out["hub"] = hub;
  out["network_id"] = json::optional_text_value(network_id);
  if (token) out["token"] = *token;
  return json::dump_pretty(out);
}

void TempCredentialsGuard::scrub() {
  if (erased_) return;
  erased_ = true;
  bool written = false;
  try {
    written = storage::write_file_atomically(path_,
                                             temp_credentials_text(hub_, network_id_, std::nullopt))
                  .ok();
  } catch (...) {
    written = false;
  }
  if (!written) ::unlink(path_.c_str());
}

TempCredentialsGuard::~TempCredentialsGuard() {
  try {
    scrub();
  } catch (...) {
    ::unlink(path_.c_str());
  }
}

void scrub_leftover_credentials(const std::string& path) {
  auto text = read_text_file(path);
  if (!text.ok()) return;  // no file: nothing left over
  auto doc = parse_json_strict(*text);
  if (!doc.ok() || !doc->is_object()) {
    ::unlink(path.c_str());
    return;
  }
  if (!doc->contains("token")) return;
  std::string hub = string_member(*doc, "hub").value_or("");
  std::optional<std::string> network_id = string_member(*doc, "network_id");
  if (!storage::write_file_atomically(path, temp_credentials_text(hub, network_id, std::nullopt))
           .ok()) {
    ::unlink(path.c_str());
  }
}

}  // namespace ravo::local_daemon
