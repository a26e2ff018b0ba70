// Where the local Hub's files live below the data root. Every call resolves
// the data root anew and passes its error text on ("home directory
// unavailable").
#pragma once

#include <string>

#include "common/result.h"

namespace ravo::local_hub {

struct LocalHubPaths {
  std::string root;      // the data root
  std::string hub_dir;   // local-hub
  std::string config;    // local-hub/config.json
  std::string lock;      // local-hub/supervisor.lock
  std::string data_dir;  // local-hub/data (the Hub's working directory)
  std::string database;  // local-hub/data/tessiva.db
  std::string uploads;   // local-hub/data/uploads
  std::string logs_dir;  // local-hub/logs
  std::string log;       // local-hub/logs/tessiva.log
  std::string backups;   // backups, beside local-hub
};

Result<LocalHubPaths> local_hub_paths();

Result<std::string> local_hub_dir();
Result<std::string> local_hub_config_path();
Result<std::string> local_hub_logs_dir();

}  // namespace ravo::local_hub
