/*
 * Turns the text of a discovery record into a RawDiscoveryRecord, or into an error for the first
 * problem met. The text passes a byte order mark check, a UTF-8 check and the JSON parser. One
 * pass over the root's members then stores the known keys and marks them as seen, and a last loop
 * checks the required keys against those marks. The socket name helper stands apart and depends on
 * the node id alone.
 */
#include "local_node/discovery_record.h"

#include "common/json/document.h"
#include "common/json/found_text.h"
#include "common/sha256.h"
#include "common/text.h"

#include <array>
#include <limits>

namespace ravo::local_node {

namespace {

constexpr std::string_view kRecordType = "struct RawDiscoveryRecord";

Result<std::string> read_string(const json::Node& node) {
  if (node.kind() != json::Kind::string) return Error(json::invalid_type(node, "a string"));
  return std::string(node.string());
}

// Both number readers test this before they use unsigned_value(), so a negative or non-integer
// node ends as a type error and is not converted.
bool is_plain_unsigned(const json::Node& node) {
  return node.kind() == json::Kind::integer && !node.is_negative();
}

}  // namespace

Result<std::uint32_t> read_u32(const json::Node& node) {
  if (!is_plain_unsigned(node)) return Error(json::invalid_type(node, "u32"));
  // Checked before the narrowing cast, which would wrap: 4294967296 would become 0.
  if (node.unsigned_value() > std::numeric_limits<std::uint32_t>::max()) {
    return Error(json::invalid_value(std::to_string(node.unsigned_value()), "u32"));
  }
  return static_cast<std::uint32_t>(node.unsigned_value());
}

Result<std::optional<std::uint64_t>> read_optional_u64(const json::Node& node) {
  // Here null is a success without a value, while read_u32 treats it as a type error.
  if (node.is_null()) return std::optional<std::uint64_t>();
  if (!is_plain_unsigned(node)) return Error(json::invalid_type(node, "u64"));
  return std::optional<std::uint64_t>(node.unsigned_value());
}

Result<RawDiscoveryRecord> read_discovery_record(std::string_view text) {
  // The general reader skips a byte order mark; a record must not have one.
  if (text.substr(0, 3) == "\xEF\xBB\xBF") return Error("byte order mark before the record");
  if (!is_valid_utf8(text)) return Error("record is not UTF-8");
  auto document = TRY(json::parse(text));
  const json::Node& root = document.root();
  if (root.kind() != json::Kind::object) {
    return Error(json::invalid_type(root, kRecordType));
  }

  RawDiscoveryRecord record;
  // The values index both kNames and seen, so the order must match kNames. field_count stays last:
  // it is the array size and also marks a key that was not found.
  enum Field {
    version,
    transport,
    node_id,
    network_id,
    hub_url_origin,
    token,
    endpoint,
    socket_dev,
    socket_ino,
    field_count
  };
  static constexpr std::array<std::string_view, field_count> kNames = {
      "version", "transport", "node_id",    "network_id", "hub_url_origin",
      "token",   "endpoint",  "socket_dev", "socket_ino"};
  std::array<bool, field_count> seen{};
  for (const json::Member member : root.members()) {
    std::size_t field = field_count;
    for (std::size_t i = 0; i < field_count; ++i) {
      if (member.key == kNames[i]) field = i;
    }
    // Skipped before the duplicate check, so this loop lets an unknown key repeat and hold any
    // value.
    if (field == field_count) continue;
    if (seen[field]) return Error(json::duplicate_field(kNames[field]));
    seen[field] = true;
    const json::Node& value = *member.value;
    switch (static_cast<Field>(field)) {
      case version: record.version = TRY(read_u32(value)); break;
      case transport: record.transport = TRY(read_string(value)); break;
      case node_id: record.node_id = TRY(read_string(value)); break;
      case network_id: record.network_id = TRY(read_string(value)); break;
      case hub_url_origin: record.hub_url_origin = TRY(read_string(value)); break;
      case token: record.token = TRY(read_string(value)); break;
      case endpoint: record.endpoint = TRY(read_string(value)); break;
      case socket_dev: record.socket_dev = TRY(read_optional_u64(value)); break;
      case socket_ino: record.socket_ino = TRY(read_optional_u64(value)); break;
      case field_count: break;
    }
  }
  // Only presence counts here: a key with an empty string passes. When several are missing, the
  // first in this order is reported.
  for (Field required : {version, transport, node_id, token, endpoint}) {
    if (!seen[required]) return Error(json::missing_field(kNames[required]));
  }
  return record;
}

std::string expected_socket_name(std::string_view node_id) {
  const Sha256Digest digest = sha256(node_id);
  // 8 of the 32 digest bytes are used, so the name has 21 characters however long the node id is.
  return lower_hex(digest.data(), 8) + ".sock";
}

}  // namespace ravo::local_node
