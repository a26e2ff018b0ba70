#include "local_hub/local_hub_paths.h"

#include "storage/data_root.h"

namespace ravo::local_hub {

Result<LocalHubPaths> local_hub_paths() {
  LocalHubPaths p;
  p.root = TRY(storage::desktop_app_root());
  p.hub_dir = p.root + "/local-hub";
  p.config = p.hub_dir + "/config.json";
  p.lock = p.hub_dir + "/supervisor.lock";
  p.data_dir = p.hub_dir + "/data";
  p.database = p.data_dir + "/tessiva.db";
  p.uploads = p.data_dir + "/uploads";
  p.logs_dir = p.hub_dir + "/logs";
  p.log = p.logs_dir + "/tessiva.log";
  p.backups = p.root + "/backups";
  return p;
}

Result<std::string> local_hub_dir() { return TRY(local_hub_paths()).hub_dir; }
Result<std::string> local_hub_config_path() { return TRY(local_hub_paths()).config; }
Result<std::string> local_hub_logs_dir() { return TRY(local_hub_paths()).logs_dir; }

}  // namespace ravo::local_hub
