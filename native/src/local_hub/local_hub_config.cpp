#include "local_hub/local_hub_config.h"

#include <sys/stat.h>

#include <nlohmann/json.hpp>

#include "common/json/dom.h"
#include "local_hub/local_hub_paths.h"
#include "storage/file_helpers.h"
#include "storage/file_read.h"

namespace ravo::local_hub {

const json::RecordSpec<LocalHubConfig>& json_spec(json::Tag<LocalHubConfig>) {
  using namespace json;
  static const RecordSpec<LocalHubConfig> spec{
      .expecting = "struct LocalHubConfig",
      .array_form = ArrayForm::accepted,
      .fields = {field<&LocalHubConfig::schema_version>("schemaVersion"),
                 field<&LocalHubConfig::enabled>("enabled"), field<&LocalHubConfig::host>("host"),
                 field<&LocalHubConfig::port>("port"), field<&LocalHubConfig::endpoint>("endpoint"),
                 field<&LocalHubConfig::hub_version>("hubVersion")}};
  return spec;
}

std::string local_hub_endpoint(std::uint16_t port) {
  return fmt::format("http://127.0.0.1:{}", port);
}

LocalHubConfig make_local_hub_config(std::uint16_t port, std::string hub_version) {
  LocalHubConfig config;
  config.port = port;
  config.endpoint = local_hub_endpoint(port);
  config.hub_version = std::move(hub_version);
  return config;
}

Result<std::optional<LocalHubConfig>> read_local_hub_config() {
  const std::string path = TRY(local_hub_config_path());
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) return std::optional<LocalHubConfig>();
  const std::string bytes = TRY(storage::read_file_bytes(path));
  return std::optional<LocalHubConfig>(TRY(json::read_text<LocalHubConfig>(bytes)));
}

std::string local_hub_config_text(const LocalHubConfig& config) {
  nlohmann::ordered_json j;
  j["schemaVersion"] = config.schema_version;
  j["enabled"] = config.enabled;
  j["host"] = config.host;
  j["port"] = config.port;
  j["endpoint"] = config.endpoint;
  j["hubVersion"] = config.hub_version;
  return json::dump_pretty(j);
}

Result<void> write_local_hub_config(const LocalHubConfig& config) {
  const std::string text = local_hub_config_text(config);
  const std::string path = TRY(local_hub_config_path());
  return storage::write_file_atomically(path, text);
}

}  // namespace ravo::local_hub
