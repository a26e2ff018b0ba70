// Attachment staging: a file the interface hands over is stored in the
// node's working directory under ".ravo/local-attachments/<date>/", in one
// call or in a chunked session, always through a temporary file created
// new beside the target and renamed without replacing anything.
//
// Every write goes through directory descriptors held from the working
// directory down, never by path, so a folder swapped for a link while a
// session runs cannot redirect a create, an append, a rename or a delete.
#pragma once

#include "common/poisonable_mutex.h"
#include "local_node/local_node_info.h"
#include "local_node_fs/beneath.h"
#include "local_node_fs/file_requests.h"
#include "local_node_fs/node_fs_services.h"

#include <nlohmann/json.hpp>

#include <openssl/evp.h>

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>

namespace ravo::local_node_fs {

inline constexpr std::uint64_t kStagingSessionSeconds = 600;
inline constexpr std::size_t kMaxStagingSessions = 16;

struct StageLocalAttachmentResult {
  bool matched = false;
  bool ok = false;
  std::optional<std::string> local_rel_path;
  std::optional<std::string> local_node_id;
  std::optional<std::string> name;
  std::optional<std::string> mime;
  std::optional<std::uint64_t> size;
  std::optional<std::string> sha256;
  std::optional<std::string> error;
};

nlohmann::ordered_json write_stage_result(const StageLocalAttachmentResult& result);

struct EvpMdCtxFree {
  void operator()(EVP_MD_CTX* ctx) const { EVP_MD_CTX_free(ctx); }
};
using Sha256State = std::unique_ptr<EVP_MD_CTX, EvpMdCtxFree>;

struct StagingSession {
  std::filesystem::path workdir;
  std::string dir_rel;     // ".ravo/local-attachments/<date>"
  std::string temp_name;   // ".<uuid>.part"
  std::string final_name;  // "<uuid>_<name>"
  std::string rel_path;
  std::string name;
  std::string mime;
  std::uint64_t size = 0;
  Sha256State digest;
  std::uint64_t created = 0;
  FileIdentity dir_identity;
  FileIdentity temp_identity;
};

// The process-wide table of unfinished chunked uploads. A poisoned lock is
// used as it is: each session is taken out of the table while a call works
// on it, so a failed call leaves no half-updated entry behind.
class StagingSessions {
 public:
  static StagingSessions& shared();

  PoisonableMutex& mutex() { return mutex_; }
  // Callers hold mutex().
  std::unordered_map<std::string, StagingSession>& table() { return table_; }

 private:
  PoisonableMutex mutex_;
  std::unordered_map<std::string, StagingSession> table_;
};

StageLocalAttachmentResult stage_local_node_attachment(const StageLocalAttachmentRequest& req,
                                                       const NodeFsServices& services);

StageLocalAttachmentResult stage_attachment_worker(const local_node::LocalNodeInfo& node,
                                                   const std::string& scope,
                                                   const StageLocalAttachmentRequest& req,
                                                   const NodeFsServices& services);

// The user's file name made safe to store: the last path segment, control
// and reserved characters replaced, device names escaped, at most 96
// characters; never empty, "." or "..".
std::string clean_attachment_name(std::string_view file_name);

// The working directory's ".ravo/local-attachments/<date>" created as
// needed and held open; `canonical` is its canonical path.
struct AttachmentDir {
  UniqueFd fd;
  std::filesystem::path canonical;
  FileIdentity identity;
};
std::variant<AttachmentDir, std::string> ensure_attachment_dir(const std::filesystem::path& workdir,
                                                               std::string_view product,
                                                               std::string_view staging,
                                                               std::string_view date);

// Streaming SHA-256.
Sha256State sha256_start();
void sha256_update(EVP_MD_CTX* state, std::string_view bytes);
std::string sha256_finish_hex(EVP_MD_CTX* state);

}  // namespace ravo::local_node_fs
