// "local-hub/config.json": which port and Hub version last ran on the local
// data. Read anew on every call, written whole by an atomic rename.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "common/json/read.h"
#include "common/result.h"

namespace ravo::local_hub {

struct LocalHubConfig {
  std::uint32_t schema_version = 1;
  bool enabled = true;
  std::string host = "127.0.0.1";
  std::uint16_t port = 0;
  std::string endpoint;
  std::string hub_version;
  friend bool operator==(const LocalHubConfig&, const LocalHubConfig&) = default;
};

const json::RecordSpec<LocalHubConfig>& json_spec(json::Tag<LocalHubConfig>);

// "http://127.0.0.1:{port}".
std::string local_hub_endpoint(std::uint16_t port);

// The configuration this build writes after a started Hub passed the gate.
LocalHubConfig make_local_hub_config(std::uint16_t port, std::string hub_version);

// nullopt when the file's metadata cannot be read (absent, a dangling link);
// the OS text when it cannot be read; else the reader's fault text.
Result<std::optional<LocalHubConfig>> read_local_hub_config();

// Two-space pretty JSON in field order, no final line break.
std::string local_hub_config_text(const LocalHubConfig& config);
Result<void> write_local_hub_config(const LocalHubConfig& config);

}  // namespace ravo::local_hub
