// "--smoke-local-hub-corrupt-data": a database file that is no database must
// make the start fail with a message naming the local Hub, while the exact
// bytes, the configuration and the absence of an ownership lock are kept.
#include <errno.h>
#include <fcntl.h>
#include <unistd.h>

#include "common/os_error.h"
#include "common/text.h"
#include "common/unique_fd.h"
#include "local_hub/local_hub_config.h"
#include "local_hub/local_hub_paths.h"
#include "local_hub/local_hub_supervisor.h"
#include "selftest/self_test_cleanup.h"
#include "selftest/self_test_fixture_inputs.h"
#include "selftest/self_test_keychain.h"
#include "selftest/self_test_suites.h"
#include "storage/file_helpers.h"
#include "storage/file_read.h"

namespace ravo::selftest {

namespace {

// 47 bytes with a NUL inside: a const char* would stop after 21.
constexpr std::string_view kCorruptDatabase("not-a-sqlite-database\0corrupt-local-hub-fixture", 47);
constexpr std::uint16_t kFixturePort = 9200;

struct CorruptFixture {
  std::string database_path;
  std::string previous_version;
};

Result<void> write_corrupt_database(const std::string& path) {
  UniqueFd fd(::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600));
  if (!fd.valid()) return Error(os_error_text(errno));
  return storage::write_all(fd.get(), kCorruptDatabase);
}

std::string ascii_lower(std::string_view text) {
  std::string lower(text);
  for (char& c : lower) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return lower;
}

Result<void> prepare_corrupt_data(CorruptFixture& fixture) {
  const local_hub::LocalHubPaths paths = TRY(local_hub::local_hub_paths());
  TRY(storage::create_private_dir(paths.data_dir));
  TRY(write_corrupt_database(paths.database));
  fixture.database_path = paths.database;
  fixture.previous_version = TRY(required_previous_hub_version());
  local_hub::LocalHubConfig config;
  config.schema_version = 1;
  config.enabled = true;
  config.host = "127.0.0.1";
  config.port = kFixturePort;
  config.endpoint = local_hub::local_hub_endpoint(kFixturePort);
  config.hub_version = fixture.previous_version;
  TRY(local_hub::write_local_hub_config(config));
  const std::string password = TRY(generate_hub_password());
  return store_bootstrap_password(self_test_secrets(), password);
}

Result<void> corrupt_data_smoke_checks(const CorruptFixture& fixture) {
  auto started = local_hub::ensure_local_hub_running(self_test_secrets());
  if (started.ok()) return Error("corrupt database unexpectedly started the packaged local Hub");
  const std::string& diagnostic = started.error();
  if (is_blank(diagnostic) || ascii_lower(diagnostic).find("local hub") == std::string::npos) {
    return Error::format("corrupt data returned a non-actionable diagnostic: {}", diagnostic);
  }
  const std::string bytes = TRY(storage::read_file_bytes(fixture.database_path));
  if (bytes != kCorruptDatabase)
    return Error("corrupt-data failure did not restore the exact original bytes");
  auto config = TRY(local_hub::read_local_hub_config());
  if (!config) return Error("corrupt-data failure lost config");
  if (config->hub_version != fixture.previous_version ||
      config->endpoint != local_hub::local_hub_endpoint(kFixturePort) ||
      config->port != kFixturePort) {
    return Error("corrupt-data failure did not restore previous compatibility metadata");
  }
  const std::string hub_dir = TRY(local_hub::local_hub_dir());
  if (storage::path_metadata_readable(hub_dir + "/supervisor.lock")) {
    return Error("corrupt-data failure left a stale supervisor lock");
  }
  return ok();
}

}  // namespace

Result<void> run_corrupt_data_smoke() {
  TRY(smoke_preflight(7));
  CorruptFixture fixture;
  return run_self_test_plan(
      {.prepare = [&] { return prepare_corrupt_data(fixture); },
       .checks = [&] { return corrupt_data_smoke_checks(fixture); },
       .stop = local_hub::stop_local_hub,
       .delete_credential = [] { return delete_bootstrap_password(self_test_secrets()); }});
}

}  // namespace ravo::selftest
