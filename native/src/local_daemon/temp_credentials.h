// The short-lived Hub credentials the tool's init reads from the private
// home, and their erasure.
#pragma once

#include <optional>
#include <string>

#include "common/result.h"
#include "local_daemon/install_records.h"

namespace ravo::local_daemon {

// {"hub","network_id"[,"token"]} pretty, two spaces, no final newline.
std::string temp_credentials_text(const std::string& hub,
                                  const std::optional<std::string>& network_id,
                                  const std::optional<std::string>& token);

// Erases the token from the credentials file once, also when unwound.
class TempCredentialsGuard {
 public:
  TempCredentialsGuard(std::string path, std::string hub, std::optional<std::string> network_id)
      : path_(std::move(path)), hub_(std::move(hub)), network_id_(std::move(network_id)) {}
  ~TempCredentialsGuard();
  TempCredentialsGuard(const TempCredentialsGuard&) = delete;
  TempCredentialsGuard& operator=(const TempCredentialsGuard&) = delete;

  // Rewrites the file without "token"; deletes it when that fails. Runs once.
  void scrub();
  const std::string& path() const { return path_; }

 private:
  std::string path_;
  std::string hub_;
  std::optional<std::string> network_id_;
  bool erased_ = false;
};

// A credentials file left by an interrupted init: an object with a "token"
// is rewritten without it, anything unparsable is deleted.
void scrub_leftover_credentials(const std::string& path);

}  // namespace ravo::local_daemon
