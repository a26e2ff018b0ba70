// The discovery record reader on any bytes: a record or one refusal, never
// a crash; a record it accepts survives being written back and read again.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include <nlohmann/json.hpp>

#include "local_node/discovery_record.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  auto record = ravo::local_node::read_discovery_record(text);
  if (!record) return 0;
  nlohmann::json again = {
      {"version", record->version},
      {"transport", record->transport},
      {"node_id", record->node_id},
      {"network_id", record->network_id},
      {"hub_url_origin", record->hub_url_origin},
      {"token", record->token},
      {"endpoint", record->endpoint},
  };
  if (record->socket_dev) again["socket_dev"] = *record->socket_dev;
  if (record->socket_ino) again["socket_ino"] = *record->socket_ino;
  auto reread = ravo::local_node::read_discovery_record(
      again.dump(-1, ' ', false, nlohmann::json::error_handler_t::strict));
  if (!reread || reread->token != record->token || reread->socket_ino != record->socket_ino ||
      reread->endpoint != record->endpoint) {
    __builtin_trap();
  }
  return 0;
}
