// Small records for the reader's tests and the fuzz target: a tray item,
// a configuration record, deny-unknown records and a tagged request.
#pragma once

#include "common/json/read.h"

#include <cstdint>
#include <optional>
#include <string>
#include <variant>

namespace ravo::json::test {

struct TrayItem {
  std::string alias;
  std::uint32_t count = 0;
  // Memberwise equality, so whole items can be compared in one step.
  friend bool operator==(const TrayItem&, const TrayItem&) = default;
};

// Found by argument-dependent lookup through the record type inside Tag, so it has to stay in the
// record's own namespace.
inline const RecordSpec<TrayItem>& json_spec(Tag<TrayItem>) {
  // Built on the first call and shared by later ones. `count` goes through U32Count, so
  // 99999999999999999999 is an invalid value; a plain u32 field would call it an invalid type.
  static const RecordSpec<TrayItem> spec{
      .expecting = "struct TrayItem",
      .array_form = ArrayForm::accepted,
      .fields = {field<&TrayItem::alias>("alias"), field<&TrayItem::count, U32Count>("count")}};
  return spec;
}

struct HubConfig {
  std::uint32_t schema_version = 0;
  bool enabled = false;
  std::string host;
  // The member's type sets the range: 65535 is the largest port that reads, and 65536 is an
  // invalid value.
  std::uint16_t port = 0;
  std::string endpoint;
  std::string hub_version;
};

inline const RecordSpec<HubConfig>& json_spec(Tag<HubConfig>) {
  // Faults name LocalHubConfig, not the C++ type, and the members are looked up as `schemaVersion`
  // and `hubVersion`. Renaming a C++ member leaves the accepted JSON unchanged, but editing these
  // strings does not.
  static const RecordSpec<HubConfig> spec{
      .expecting = "struct LocalHubConfig",
      .array_form = ArrayForm::accepted,
      .fields = {field<&HubConfig::schema_version>("schemaVersion"),
                 field<&HubConfig::enabled>("enabled"), field<&HubConfig::host>("host"),
                 field<&HubConfig::port>("port"), field<&HubConfig::endpoint>("endpoint"),
                 field<&HubConfig::hub_version>("hubVersion")}};
  return spec;
}

// Deny-unknown records of one, two and three fields.
struct One {
  std::string a;
};
struct Two {
  std::string a, b;
};
struct Three {
  std::string a, b, c;
};

inline const RecordSpec<One>& json_spec(Tag<One>) {
  // Sets deny explicitly, where TrayItem and HubConfig leave the spec's default for unknown
  // members in place.
  static const RecordSpec<One> spec{.expecting = "struct One",
                                    .unknown_fields = UnknownFields::deny,
                                    .fields = {field<&One::a>("a")}};
  return spec;
}
inline const RecordSpec<Two>& json_spec(Tag<Two>) {
  static const RecordSpec<Two> spec{.expecting = "struct Two",
                                    .unknown_fields = UnknownFields::deny,
                                    .fields = {field<&Two::a>("a"), field<&Two::b>("b")}};
  return spec;
}
inline const RecordSpec<Three>& json_spec(Tag<Three>) {
  static const RecordSpec<Three> spec{
      .expecting = "struct Three",
      .unknown_fields = UnknownFields::deny,
      .fields = {field<&Three::a>("a"), field<&Three::b>("b"), field<&Three::c>("c")}};
  return spec;
}

// A record whose optional tail may be left off in the array form, and a
// field that reads as false when absent.
struct ReplyIndex {
  std::string node_id;
  std::optional<std::string> network_id;
  // Null or an absent member gives no list, while `[]` gives a list that is present and empty.
  // Code that uses it must keep the two apart.
  std::optional<std::vector<std::string>> task_ids;
  bool reauth = false;
};

inline const RecordSpec<ReplyIndex>& json_spec(Tag<ReplyIndex>) {
  // Two elements are the least an array may have, so `["n1", null]` is enough: network_id and
  // task_ids are then none and reauth is false. reauth is a plain bool, not an optional, which is
  // why it needs field_or_default to be left out. Its JSON name is `requiresReauth`.
  static const RecordSpec<ReplyIndex> spec{
      .expecting = "struct ReplyIndex",
      .array_form = ArrayForm::accepted,
      .fields = {field<&ReplyIndex::node_id>("node_id"),
                 field<&ReplyIndex::network_id>("network_id"),
                 field<&ReplyIndex::task_ids>("task_ids"),
                 field_or_default<&ReplyIndex::reauth>("requiresReauth")},
      .array_min_elements = 2};
  return spec;
}

struct Connect {
  std::string node_id, server_url, token;
  std::optional<std::string> network_id;
  // Optional, so an absent number stays distinct from an explicit 0.
  std::optional<std::uint64_t> after_seq;
};
struct Disconnect {
  std::string node_id;
};
struct ClearScope {
  std::optional<std::string> scope;
};
using Request = std::variant<Connect, Disconnect, ClearScope>;

inline const RecordSpec<Connect>& json_spec(Tag<Connect>) {
  // Field order matters for the array form, where the elements after the tag are taken in this
  // order: `["connect", node_id, server_url, token, network_id, after_seq]`. Moving an entry
  // changes what such an array means.
  static const RecordSpec<Connect> spec{
      .expecting = "struct variant LocalIpcRequest::Connect",
      .fields = {field<&Connect::node_id>("node_id"), field<&Connect::server_url>("server_url"),
                 field<&Connect::token>("token"), field<&Connect::network_id>("network_id"),
                 field<&Connect::after_seq>("after_seq")}};
  return spec;
}
inline const RecordSpec<Disconnect>& json_spec(Tag<Disconnect>) {
  static const RecordSpec<Disconnect> spec{
      .expecting = "struct variant LocalIpcRequest::Disconnect",
      .fields = {field<&Disconnect::node_id>("node_id")}};
  return spec;
}
inline const RecordSpec<ClearScope>& json_spec(Tag<ClearScope>) {
  // With a minimum of 0 the tag may stand alone: `["clear_scope"]` reads as a ClearScope without a
  // scope.
  static const RecordSpec<ClearScope> spec{
      .expecting = "struct variant LocalIpcRequest::ClearScope",
      .fields = {field<&ClearScope::scope>("scope")},
      .array_min_elements = 0};
  return spec;
}

// Request is an alias of std::variant, yet lookup still finds this overload, because the
// alternatives' namespace counts too.
inline const TaggedSpec<Request>& json_spec(Tag<Request>) {
  using Spec = TaggedSpec<Request>;
  // `{"op":"disconnect","node_id":"n1"}` and `["disconnect","n1"]` both select the second entry
  // and give a Request holding Disconnect. Names are compared exactly, so `Connect` is an unknown
  // variant, and the fault lists the names in this order.
  static const Spec spec{.expecting = "internally tagged enum LocalIpcRequest",
                         .tag = "op",
                         .variants = {Spec::variant<Connect>("connect"),
                                      Spec::variant<Disconnect>("disconnect"),
                                      Spec::variant<ClearScope>("clear_scope")}};
  return spec;
}

// A tagged request whose variant refuses unknown fields: the tag itself is
// not one of them.
struct WatchStop {
  std::string watch_id;
};
using LogRequest = std::variant<WatchStop>;

inline const RecordSpec<WatchStop>& json_spec(Tag<WatchStop>) {
  // read_tagged hands over the whole object, `op` included, together with the tag's name. So
  // `{"op":"watch_stop","watch_id":"w","x":1}` is refused because of `x`, not `op`.
  static const RecordSpec<WatchStop> spec{
      .expecting = "struct variant ReadNodeLogRequest::WatchStop",
      .unknown_fields = UnknownFields::deny,
      .fields = {field<&WatchStop::watch_id>("watch_id")}};
  return spec;
}

inline const TaggedSpec<LogRequest>& json_spec(Tag<LogRequest>) {
  using Spec = TaggedSpec<LogRequest>;
  // Even with a single alternative the tag is required; an object without it gives "missing field
  // `op`".
  static const Spec spec{.expecting = "internally tagged enum ReadNodeLogRequest",
                         .tag = "op",
                         .variants = {Spec::variant<WatchStop>("watch_stop")}};
  return spec;
}

}  // namespace ravo::json::test
