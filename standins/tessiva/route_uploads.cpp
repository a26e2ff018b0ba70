// A network's external file storage and the direct upload protocol: the
// storage settings, presign, complete and the direct download descriptor.
// The store itself is an S3-like service outside the Hub (in tests a
// loopback one); the Hub only hands out its addresses and, on complete, asks
// the store what it holds. Access keys are kept as their SHA-256 and length.
//
// Settings and uploads are kept in memory for the life of the process.
#include "api_token.h"
#include "context_state.h"
#include "route_helpers.h"
#include "routes.h"

#include <fmt/format.h>

#include <map>
#include <mutex>
#include <regex>

namespace tessiva {

namespace {

// Limits in bytes: 100 MiB by default, and an owner may set from 1 MiB to 500 MiB, both ends
// included.
constexpr int64_t kDefaultMaxFileBytes = 104857600;
constexpr int64_t kMinMaxFileBytes = 1048576;
constexpr int64_t kMaxMaxFileBytes = 524288000;

// One network's settings. The defaults here also show up in replies: snapshot_json describes a
// network without settings from a fresh StorageConfig, so changing a default changes what clients
// see for it.
struct StorageConfig {
  bool enabled = false;
  std::string provider = "s3";
  std::string endpoint;
  std::string region;
  std::string bucket;
  std::string prefix = "ravo-files";
  std::string public_base_url;
  int64_t max_file_bytes = kDefaultMaxFileBytes;
  std::string key_hint;
  std::string access_key_id_hash;
  std::string access_key_secret_hash;
  size_t access_key_secret_length = 0;
  std::string updated_at;
};

// One presigned upload. handle_presign fills it by position, so the order of the fields must match
// that initializer. Several records can share one `object_url` when the same bytes were presigned
// again, so an object must not be taken to belong to a single record.
struct UploadRecord {
  std::string file_id;
  std::string network_id;
  std::string user_id;
  std::string name;
  std::string mime;
  int64_t size = 0;
  std::string sha256;
  std::string object_url;  // where the store keeps the bytes
  std::string provider;
  bool completed = false;
};

// The mutex guards both maps. Handlers hold it while they use iterators or references into a map,
// and release it before asking the store anything, since a slow store would otherwise hold up the
// other storage and upload calls.
struct UploadState {
  std::mutex mutex;
  std::map<std::string, StorageConfig> configs;  // by network
  std::map<std::string, UploadRecord> uploads;   // by file id
};

UploadState& state_of(const HubContext& ctx) { return context_state<UploadState>(ctx); }

// Gives "f_" and 24 hex digits, two for each of the 12 random bytes; the zero padding keeps the
// length fixed, so byte 10 becomes "0a". If no random bytes can be had, TRY hands the error to the
// caller.
ravo::Result<std::string> new_file_id() {
  unsigned char bytes[12];
  TRY(random_bytes(bytes, sizeof bytes));
  std::string id = "f_";
  for (unsigned char b : bytes) id += fmt::format("{:02x}", b);
  return id;
}

// https, or http only on the loopback names; never with user info.
bool valid_endpoint(const std::string& endpoint) {
  static const std::regex form(R"(^(https?)://([^/@?#]+?)(:[0-9]{1,5})?/?$)");
  std::smatch m;
  if (!std::regex_match(endpoint, m, form)) return false;
  if (m[1] == "https") return true;
  const std::string host = m[2];
  return host == "localhost" || host == "127.0.0.1" || host == "[::1]";
}

bool valid_bucket(const std::string& bucket) {
  // Three to 63 characters: one at each end and 1 to 61 between. The pattern alone would let
  // "a..b" through, hence the separate search for two dots.
  static const std::regex form(R"(^[a-z0-9][a-z0-9.-]{1,61}[a-z0-9]$)");
  return std::regex_match(bucket, form) && bucket.find("..") == std::string::npos;
}

bool valid_region(const std::string& region) {
  static const std::regex form(R"(^[a-z0-9-]{2,40}$)");
  return std::regex_match(region, form);
}

bool valid_sha256(const std::string& text) {
  // Lower case is required because handle_presign and handle_complete compare digests as plain
  // strings; the same digest in upper case would count as different.
  static const std::regex form(R"(^[0-9a-f]{64}$)");
  return std::regex_match(text, form);
}

bool has_blank_or_control(std::string_view text) {
  // The unsigned type matters: where char is signed, a UTF-8 byte such as 0xC3 would be negative,
  // fall below 0x20 and be taken for a control character.
  for (unsigned char c : text) {
    if (c <= 0x20 || c == 0x7f) return true;
  }
  return false;
}

// Inner slashes stay: "/a/b//" becomes "a/b". Text made of slashes alone becomes empty, which
// handle_presign reads as no prefix.
std::string trim_slashes(std::string text) {
  while (!text.empty() && text.front() == '/') text.erase(text.begin());
  while (!text.empty() && text.back() == '/') text.pop_back();
  return text;
}

std::string object_base(const StorageConfig& config) {
  std::string endpoint = config.endpoint;
  while (!endpoint.empty() && endpoint.back() == '/') endpoint.pop_back();
  return endpoint + "/" + config.bucket;
}

// A null config stands for a network without settings and is answered with the defaults and
// `configured` false. Of the access key nothing but the hint goes out; the hashes and the secret's
// length are left out and should stay so when fields are added.
Json snapshot_json(const StorageConfig* config, bool can_manage) {
  const bool configured = config != nullptr;
  StorageConfig empty;
  const StorageConfig& c = configured ? *config : empty;
  return Json{{"ok", true},
              {"configured", configured},
              {"enabled", configured && c.enabled},
              {"source", configured ? "network" : "none"},
              {"hub_managed_available", false},
              {"provider", c.provider},
              {"endpoint", c.endpoint},
              {"region", c.region},
              {"bucket", c.bucket},
              {"prefix", c.prefix},
              {"public_base_url", c.public_base_url},
              {"max_file_bytes", c.max_file_bytes},
              {"key_hint", c.key_hint},
              {"can_manage", can_manage},
              {"vault_ready", true},
              {"updated_at", c.updated_at}};
}

// The network a storage call is about: ?network_id= or the body's, else the
// caller's personal network. None after answering.
std::optional<std::string> storage_network(HubContext& ctx, const Principal& who,
                                           const httplib::Request& req,
                                           const std::optional<std::string>& from_body,
                                           httplib::Response& res) {
  // The body wins over the query. An empty id in the body counts as given at this point, so the
  // query is not read, and is then dropped, which leads to the default network.
  std::optional<std::string> wanted = from_body;
  if (!wanted) wanted = raw_query_value(req, "network_id");
  if (wanted && wanted->empty()) wanted.reset();
  return target_network(ctx, who, wanted, res);
}

// Someone without a role in the network gives false, not an error; an error means the role could
// not be read. Roles other than owner, admin included, do not count.
ravo::Result<bool> is_owner(HubContext& ctx, const std::string& network_id,
                            const std::string& user_id) {
  auto role = ctx.store.load()->member_role(network_id, user_id);
  if (!role) return ravo::Error(role.error());
  return *role == std::optional<std::string>("owner");
}

// Being the owner is not needed for reading; it just sets `can_manage` in the reply. The role is
// looked up before the lock is taken, which keeps store queries outside the mutex.
void handle_get_config(HubContext& ctx, const httplib::Request& req, httplib::Response& res) {
  auto who = authenticate_user(ctx, req, res);
  if (!who) return;
  auto network = storage_network(ctx, *who, req, std::nullopt, res);
  if (!network) return;
  auto owner = is_owner(ctx, *network, who->user_id);
  if (!owner) return reply_internal(res, owner.error());
  UploadState& state = state_of(ctx);
  std::lock_guard lock(state.mutex);
  auto it = state.configs.find(*network);
  reply_json(res, 200, snapshot_json(it == state.configs.end() ? nullptr : &it->second, *owner));
}

// Replaces the settings as a whole: a field left out goes back to its default rather than keeping
// its old value. A body without "enabled", for example, switches the storage off. The access key
// is the one thing that can carry over from the earlier settings.
void handle_put_config(HubContext& ctx, const httplib::Request& req, httplib::Response& res) {
  auto who = authenticate_user(ctx, req, res);
  if (!who) return;
  auto body = read_json_body(req, res);
  if (!body) return;
  auto network_field = optional_string_field(*body, "network_id");
  if (!network_field) return reply_error(res, 400, network_field.error());
  auto network = storage_network(ctx, *who, req, *network_field, res);
  if (!network) return;
  auto owner = is_owner(ctx, *network, who->user_id);
  if (!owner) return reply_internal(res, owner.error());
  if (!*owner) return reply_error(res, 403, "storage_admin_required");

  auto enabled = optional_bool_field(*body, "enabled");
  auto provider = optional_string_field(*body, "provider");
  auto bucket = optional_string_field(*body, "bucket");
  auto region = optional_string_field(*body, "region");
  auto endpoint = optional_string_field(*body, "endpoint");
  auto prefix = optional_string_field(*body, "prefix");
  auto public_base = optional_string_field(*body, "public_base_url");
  auto max_bytes = optional_integer_field(*body, "max_file_bytes");
  auto key_id = optional_string_field(*body, "access_key_id");
  auto key_secret = optional_string_field(*body, "access_key_secret");
  if (!enabled) return reply_error(res, 400, enabled.error());
  if (!max_bytes) return reply_error(res, 400, max_bytes.error());
  // The string fields share one result type and can be tested in one loop; the first bad one in
  // this order is the one reported.
  for (const auto* field :
       {&provider, &bucket, &region, &endpoint, &prefix, &public_base, &key_id, &key_secret}) {
    if (!*field) return reply_error(res, 400, field->error());
  }

  StorageConfig next;
  next.enabled = enabled->value_or(false);
  next.provider = provider->value_or("s3");
  if (next.provider != "s3" && next.provider != "oss" && next.provider != "modelscope") {
    return reply_error(res, 400, "invalid_provider");
  }
  next.bucket = bucket->value_or("");
  next.region = region->value_or("");
  next.endpoint = endpoint->value_or("");
  // Trimmed so that handle_presign can put single slashes around it when it builds an object
  // address.
  next.prefix = trim_slashes(prefix->value_or("ravo-files"));
  next.public_base_url = public_base->value_or("");
  next.max_file_bytes = max_bytes->value_or(kDefaultMaxFileBytes);
  if (!valid_bucket(next.bucket)) return reply_error(res, 400, "invalid_bucket");
  if (!next.region.empty() && !valid_region(next.region)) {
    return reply_error(res, 400, "invalid_region");
  }
  if (!next.endpoint.empty() && !valid_endpoint(next.endpoint)) {
    return reply_error(res, 400, "invalid_endpoint");
  }
  if (next.max_file_bytes < kMinMaxFileBytes || next.max_file_bytes > kMaxMaxFileBytes) {
    return reply_error(res, 400, "invalid_max_file_bytes");
  }
  if (has_control_characters(next.prefix)) return reply_error(res, 400, "invalid_prefix");
  // Half a pair is refused, so a stored id hash and secret hash come from the same request.
  if (key_id->has_value() != key_secret->has_value()) {
    return reply_error(res, 400, "access_key_pair_required");
  }

  UploadState& state = state_of(ctx);
  // Held from reading the earlier settings to writing the new ones, so the key carried over can't
  // come from settings that another request has just replaced.
  std::lock_guard lock(state.mutex);
  auto current = state.configs.find(*network);
  // A new pair replaces the old one. The hint is the last four characters of the id, "1234" for
  // "abcdef1234"; an id of four characters or fewer is its own hint.
  if (key_id->has_value()) {
    if (key_id->value().empty() || key_secret->value().empty() || has_blank_or_control(**key_id) ||
        has_blank_or_control(**key_secret)) {
      return reply_error(res, 400, "invalid_access_key");
    }
    next.access_key_id_hash = token_hash(**key_id);
    next.access_key_secret_hash = token_hash(**key_secret);
    next.access_key_secret_length = key_secret->value().size();
    const std::string& id = **key_id;
    next.key_hint = id.size() <= 4 ? id : id.substr(id.size() - 4);
  } else if (current != state.configs.end() && current->second.provider == next.provider) {
    next.access_key_id_hash = current->second.access_key_id_hash;
    next.access_key_secret_hash = current->second.access_key_secret_hash;
    next.access_key_secret_length = current->second.access_key_secret_length;
    next.key_hint = current->second.key_hint;
  } else if (next.provider != "modelscope") {
    return reply_error(res, 400, "access_key_pair_required");
  }
  next.updated_at = iso_time(now_ms());
  state.configs[*network] = next;
  // Reaching this point means the caller is the owner, hence the fixed true.
  reply_json(res, 200, snapshot_json(&state.configs[*network], true));
}

void handle_delete_config(HubContext& ctx, const httplib::Request& req, httplib::Response& res) {
  auto who = authenticate_user(ctx, req, res);
  if (!who) return;
  auto network = storage_network(ctx, *who, req, std::nullopt, res);
  if (!network) return;
  auto owner = is_owner(ctx, *network, who->user_id);
  if (!owner) return reply_internal(res, owner.error());
  if (!*owner) return reply_error(res, 403, "storage_admin_required");
  UploadState& state = state_of(ctx);
  std::lock_guard lock(state.mutex);
  // Erasing settings that don't exist does nothing, so a repeated delete gets the same answer. The
  // upload records stay, and completed files can still be found by handle_direct through the
  // address kept in their record.
  state.configs.erase(*network);
  reply_json(res, 200, snapshot_json(nullptr, true));
}

// What the store says about an object: its status and the digest it
// computed of the bytes it holds (the loopback store's x-store-sha256).
struct ObjectHead {
  int status = 0;
  // Empty if the store sent no such header; handle_complete then reports a mismatch, since a
  // presigned digest has 64 digits.
  std::string sha256;
};

// An error means that the address did not parse or that no HTTP reply came. A reply with status
// 404 or 500 is a normal result here, and the callers judge the status.
ravo::Result<ObjectHead> head_object(const std::string& url) {
  static const std::regex form(R"(^(https?://[^/]+)(/.*)$)");
  std::smatch m;
  if (!std::regex_match(url, m, form)) return ravo::Error("object address unreadable");
  httplib::Client client(m[1].str());
  // Both limits are in seconds. They bound how long a request thread waits for a store that
  // doesn't answer.
  client.set_connection_timeout(5);
  client.set_read_timeout(10);
  auto reply = client.Head(m[2].str());
  if (!reply) return ravo::Error("store unreachable: " + httplib::to_string(reply.error()));
  return ObjectHead{reply->status, reply->get_header_value("x-store-sha256")};
}

// Tries the stored settings, not ones sent along, and does so even if they are not enabled, so an
// owner can try a store before switching it on.
void handle_test(HubContext& ctx, const httplib::Request& req, httplib::Response& res) {
  auto who = authenticate_user(ctx, req, res);
  if (!who) return;
  auto body = read_json_body(req, res);
  if (!body) return;
  auto network_field = optional_string_field(*body, "network_id");
  if (!network_field) return reply_error(res, 400, network_field.error());
  auto network = storage_network(ctx, *who, req, *network_field, res);
  if (!network) return;
  // Copied out under the lock so that the HEAD request below runs without it.
  std::string base;
  std::string provider;
  {
    UploadState& state = state_of(ctx);
    std::lock_guard lock(state.mutex);
    auto it = state.configs.find(*network);
    if (it == state.configs.end()) return reply_error(res, 409, "storage_not_configured");
    base = object_base(it->second);
    provider = it->second.provider;
  }
  const int64_t started = now_ms();
  auto head = head_object(base + "/");
  if (!head) {
    return reply_json(
        res, 502, Json{{"ok", false}, {"error", "store_unreachable"}, {"message", head.error()}});
  }
  // A reply with whatever status proves the store reachable, so even a 403 is answered with ok.
  // The HEAD carries no key: 200 means the bucket address can be read without one and is reported
  // as "public", everything else as "private".
  reply_ok(res, Json{{"provider", provider},
                     {"latency_ms", now_ms() - started},
                     {"visibility", head->status == 200 ? "public" : "private"},
                     {"warning", ""},
                     {"message", fmt::format("HEAD {}", head->status)}});
}

Json target_json(const std::string& url, const Json& headers) {
  return Json{{"url", url}, {"method", "PUT"}, {"headers", headers}};
}

// First step of an upload: checks the claimed name, size and digest, records them and tells the
// client where to PUT the bytes. The record starts out not completed, and handle_complete later
// holds the store's digest against the one recorded here.
void handle_presign(HubContext& ctx, const httplib::Request& req, httplib::Response& res) {
  auto who = authenticate_user(ctx, req, res);
  if (!who) return;
  auto body = read_json_body(req, res);
  if (!body) return;
  auto name = string_field(*body, "name");
  auto mime = string_field(*body, "mime");
  auto sha256 = string_field(*body, "sha256");
  for (const auto* field : {&name, &mime, &sha256}) {
    if (!*field) return reply_error(res, 400, field->error());
  }
  auto size = optional_integer_field(*body, "size");
  if (!size) return reply_error(res, 400, size.error());
  // A missing size and a negative one get the same answer; 0 is accepted, so an empty file can be
  // uploaded.
  if (!*size || **size < 0) return reply_error(res, 400, "invalid size");
  auto network_field = optional_string_field(*body, "network_id");
  auto purpose = optional_string_field(*body, "purpose");
  if (!network_field) return reply_error(res, 400, network_field.error());
  if (!purpose) return reply_error(res, 400, purpose.error());
  if (name->empty() || utf8_length(*name) > 255 || has_control_characters(*name)) {
    return reply_error(res, 400, "invalid name");
  }
  if (!valid_sha256(*sha256)) return reply_error(res, 400, "invalid sha256");
  auto network = storage_network(ctx, *who, req, *network_field, res);
  if (!network) return;

  UploadState& state = state_of(ctx);
  // Held to the end, as `c` refers into the map and the search for equal bytes must see the same
  // uploads that the new record is added to.
  std::lock_guard lock(state.mutex);
  auto config = state.configs.find(*network);
  // Settings that are switched off count as absent.
  if (config == state.configs.end() || !config->second.enabled) {
    return reply_error(res, 404, "storage_not_enabled");
  }
  const StorageConfig& c = config->second;
  // A file of exactly the limit passes: with the default, 104857600 bytes are accepted and
  // 104857601 are not.
  if (**size > c.max_file_bytes) {
    return reply_json(res, 413,
                      Json{{"ok", false},
                           {"error", "file_too_large"},
                           {"message", "the file is larger than this Hub's limit"},
                           {"limit_bytes", c.max_file_bytes}});
  }
  auto file_id = new_file_id();
  if (!file_id) return reply_internal(res, file_id.error());
  UploadRecord record{*file_id, *network, who->user_id, *name,      *mime,
                      **size,   *sha256,  "",           c.provider, false};
  // The same bytes already stored for this network need no second upload.
  for (const auto& [id, other] : state.uploads) {
    // Only completed uploads qualify, because for the others the store has not yet confirmed the
    // bytes. The network must match too, so one network doesn't learn what another holds. The new
    // record gets its own id and name but the old address, and is still not completed: the client
    // has to call complete for it as well, which asks the store about the shared object.
    if (other.completed && other.network_id == *network && other.sha256 == *sha256) {
      record.object_url = other.object_url;
      state.uploads[*file_id] = record;
      return reply_ok(res, Json{{"mode", "direct"},
                                {"file_id", *file_id},
                                {"provider", c.provider},
                                {"skip_upload", true}});
    }
  }
  record.object_url = object_base(c) + "/" + (c.prefix.empty() ? "" : c.prefix + "/") + *file_id +
                      "/blob";
  Json headers = Json::object();
  headers["x-upload-id"] = *file_id;
  // The hosting service authenticates its uploads with a cookie.
  if (c.provider == "modelscope") headers["cookie"] = "upload_session=" + *file_id;
  // Stored before the reply goes out, since handle_complete refuses an id it can't find.
  state.uploads[*file_id] = record;
  // The fallback differs by its query alone. The record keeps the address without it, and that is
  // the one handle_complete asks about, whichever of the two the client used.
  reply_ok(res, Json{{"mode", "direct"},
                     {"file_id", *file_id},
                     {"provider", c.provider},
                     {"upload", target_json(record.object_url, headers)},
                     {"fallback_upload", target_json(record.object_url + "?alt=1", headers)}});
}

Json file_json(const UploadRecord& record) {
  return Json{{"ok", true},
              {"file_id", record.file_id},
              {"path", record.object_url.substr(record.object_url.find('/', 8))},
              {"url", "/api/files/" + record.file_id},
              {"size", record.size},
              {"mime", record.mime},
              {"storage_provider", record.provider}};
}

// Works in three steps: copy the record under the lock, ask the store without it, then take the
// lock again and mark the upload completed. A failed check leaves the record as it was, so the
// client can upload again and repeat the call.
void handle_complete(HubContext& ctx, const httplib::Request& req, httplib::Response& res) {
  auto who = authenticate_user(ctx, req, res);
  if (!who) return;
  auto body = read_json_body(req, res);
  if (!body) return;
  auto file_id = string_field(*body, "file_id");
  if (!file_id) return reply_error(res, 400, file_id.error());
  UploadRecord record;
  {
    UploadState& state = state_of(ctx);
    std::lock_guard lock(state.mutex);
    auto it = state.uploads.find(*file_id);
    // Someone else's upload is answered like an unknown one, so the reply does not reveal that the
    // id exists.
    if (it == state.uploads.end() || it->second.user_id != who->user_id) {
      return reply_error(res, 404, "upload_not_found");
    }
    // A repeated call gets the same answer without a new question to the store.
    if (it->second.completed) return reply_json(res, 200, file_json(it->second));
    record = it->second;
  }
  // The Hub believes the store, not the client: the object must be there
  // and hold the bytes the presign named.
  auto head = head_object(record.object_url);
  if (!head) {
    return reply_json(
        res, 502, Json{{"ok", false}, {"error", "store_unreachable"}, {"message", head.error()}});
  }
  // A 404 is the client's to mend by uploading, hence the conflict; other statuses are put down to
  // the store and answered with 502.
  if (head->status == 404) return reply_error(res, 409, "object_missing");
  if (head->status != 200) return reply_error(res, 502, "store_error");
  if (head->sha256 != record.sha256) return reply_error(res, 409, "sha256_mismatch");
  UploadState& state = state_of(ctx);
  std::lock_guard lock(state.mutex);
  // Looked up afresh, as the iterator from the first step was bound to a lock released since. If
  // two calls for the same id get this far, both set the same flag.
  auto it = state.uploads.find(*file_id);
  if (it == state.uploads.end()) return reply_error(res, 404, "upload_not_found");
  it->second.completed = true;
  reply_json(res, 200, file_json(it->second));
}

// Access goes by network, not by uploader: whoever can see the network can fetch the file, while
// completing it was left to the user who presigned it.
void handle_direct(HubContext& ctx, const httplib::Request& req, httplib::Response& res) {
  auto who = authenticate_user(ctx, req, res);
  if (!who) return;
  auto segments = raw_segments_after(req, "/api/files/");
  if (segments.size() != 2 || segments[1] != "direct") return reply_error(res, 404, "not_found");
  auto networks = visible_networks(ctx, *who, res);
  if (!networks) return;
  // A file the Hub keeps itself has no direct address, only its metadata.
  if (auto own = hub_file_metadata(ctx, segments[0], *networks)) return reply_json(res, 200, *own);
  UploadState& state = state_of(ctx);
  std::lock_guard lock(state.mutex);
  auto it = state.uploads.find(segments[0]);
  // An unfinished upload and a file in a network the caller can't see get the same answer as an
  // unknown id.
  if (it == state.uploads.end() || !it->second.completed ||
      !contains(*networks, it->second.network_id)) {
    return reply_error(res, 404, "file_not_found");
  }
  // One reply serves both readers: the download descriptor and the metadata.
  reply_ok(res, Json{{"mode", "direct"},
                     {"url", it->second.object_url},
                     {"headers", Json::object()},
                     {"provider", it->second.provider},
                     {"name", it->second.name},
                     {"mime", it->second.mime},
                     {"size", it->second.size}});
}

// Test API: every upload the Hub has heard of, so a test can count copies.
void handle_standin_uploads(HubContext& ctx, const httplib::Request& req, httplib::Response& res) {
  auto who = authenticate_user(ctx, req, res);
  if (!who) return;
  UploadState& state = state_of(ctx);
  std::lock_guard lock(state.mutex);
  Json list = Json::array();
  // The map is ordered by file id, and ids are random, so the list does not follow the order of
  // the uploads.
  for (const auto& [id, record] : state.uploads) {
    // Limited to the caller's own uploads, completed or not. One that reused stored bytes is
    // listed as an entry of its own.
    if (record.user_id != who->user_id) continue;
    list.push_back(Json{{"file_id", id},
                        {"name", record.name},
                        {"size", record.size},
                        {"sha256", record.sha256},
                        {"completed", record.completed}});
  }
  reply_ok(res, Json{{"uploads", std::move(list)}});
}

}  // namespace

// The lambdas keep a reference to `ctx`, so it must outlive the server.
void add_upload_routes(httplib::Server& http, HubContext& ctx) {
  http.Get("/api/storage/config", [&ctx](const httplib::Request& req, httplib::Response& res) {
    handle_get_config(ctx, req, res);
  });
  http.Put("/api/storage/config", [&ctx](const httplib::Request& req, httplib::Response& res) {
    handle_put_config(ctx, req, res);
  });
  http.Delete("/api/storage/config", [&ctx](const httplib::Request& req, httplib::Response& res) {
    handle_delete_config(ctx, req, res);
  });
  http.Post("/api/storage/test", [&ctx](const httplib::Request& req, httplib::Response& res) {
    handle_test(ctx, req, res);
  });
  http.Post("/api/uploads/presign", [&ctx](const httplib::Request& req, httplib::Response& res) {
    handle_presign(ctx, req, res);
  });
  http.Post("/api/uploads/complete", [&ctx](const httplib::Request& req, httplib::Response& res) {
    handle_complete(ctx, req, res);
  });
  http.Get(R"(/api/files/[^/]+/direct)",
           [&ctx](const httplib::Request& req, httplib::Response& res) {
             handle_direct(ctx, req, res);
           });
  // What follows is registered for the test API alone; a route meant for normal use has to go
  // above this line.
  if (!ctx.settings.knobs.test_api) return;
  http.Get("/api/standin/uploads", [&ctx](const httplib::Request& req, httplib::Response& res) {
    handle_standin_uploads(ctx, req, res);
  });
}

}  // namespace tessiva
