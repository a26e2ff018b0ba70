/*
 * Answers one resource request, from the cache when possible and otherwise by running the
 * operation on the located node. run_node_resource_op authorises the session, looks up the cache,
 * locates the node, runs the operation and stores the result, in that order. Refusals before the
 * node is found take the operation's own empty payload and bypass the cache. The cache is shared
 * state guarded by one mutex, which is not held while an operation runs.
 */
#include "local_node_fs/resource_command.h"

#include "local_node/node_identity.h"
#include "local_node_fs/browser.h"
#include "local_node_fs/node_preamble.h"
#include "local_node_fs/rules_skills.h"

namespace ravo::local_node_fs {

using ojson = nlohmann::ordered_json;

namespace {

// `label` is a view and relies on the string literals assigned in cache_terms, which live as long
// as the program.
struct CacheTerms {
  std::string_view label;
  std::string argument;
};

CacheTerms cache_terms(const LocalNodeResourceRequest& req) {
  // std::visit needs an overload for each request type, so a new operation does not compile until
  // it is added both here and in run_operation.
  struct Visitor {
    CacheTerms operator()(const ReadRulesRequest&) const { return {"rules", {}}; }
    CacheTerms operator()(const ListSkillsRequest&) const { return {"skills_list", {}}; }
    CacheTerms operator()(const ReadSkillRequest& r) const { return {"skill_read", r.name}; }
    CacheTerms operator()(const ListFilesRequest& r) const { return {"files_list", r.path}; }
    CacheTerms operator()(const ReadFileRequest& r) const { return {"file_read", r.path}; }
  };
  return std::visit(Visitor{}, req);
}

ojson run_operation(const LocalNodeResourceRequest& req, const local_node::LocalNodeInfo& node,
                    const std::optional<std::string>& home) {
  struct Visitor {
    const local_node::LocalNodeInfo& node;
    const std::optional<std::string>& home;
    ojson operator()(const ReadRulesRequest&) const { return read_rules_files(node); }
    ojson operator()(const ListSkillsRequest&) const { return list_node_skills(node, home); }
    ojson operator()(const ReadSkillRequest& r) const {
      return read_node_skill(node, home, r.name);
    }
    ojson operator()(const ListFilesRequest& r) const { return list_node_dir(node, r.path); }
    ojson operator()(const ReadFileRequest& r) const { return read_node_text_file(node, r.path); }
  };
  return std::visit(Visitor{node, home}, req);
}

}  // namespace

// One cache per process, built on first use; the language makes that initialisation thread-safe.
ResourceResultCache& ResourceResultCache::shared() {
  static ResourceResultCache cache;
  return cache;
}

std::shared_ptr<const ojson> ResourceResultCache::lookup(const std::string& key,
                                                         std::uint64_t now) {
  auto locked = mutex_.lock();  // poisoned or not: entries go in whole, a lost one is a miss
  const auto it = entries_.find(key);
  if (it == entries_.end()) return nullptr;
  // A clock that went backwards gives age 0; the unsigned subtraction would otherwise wrap to a
  // huge age.
  const std::uint64_t age = now > it->second.stored ? now - it->second.stored : 0;
  // An entry stored at 100 is served at 105 and is a miss at 106. A stale entry stays in the map
  // until it is replaced or evicted.
  if (age >= kResourceCacheFreshSeconds) return nullptr;
  return it->second.result;
}

void ResourceResultCache::store(const std::string& key, std::uint64_t now, ojson result) {
  // Allocated before the lock is taken, which keeps the critical section short. Readers share this
  // pointer, so a result they hold outlives its eviction.
  auto value = std::make_shared<const ojson>(std::move(result));
  auto locked = mutex_.lock();  // poisoned or not: entries go in whole, a lost one is a miss
  // Only a new key evicts when the map is full; refreshing an existing key does not grow it. The
  // search for the oldest is linear, over a map kept to 128 entries.
  if (entries_.size() >= kResourceCacheEntries && entries_.find(key) == entries_.end()) {
    auto oldest = entries_.begin();
    for (auto it = entries_.begin(); it != entries_.end(); ++it) {
      if (it->second.stored < oldest->second.stored) oldest = it;
    }
    if (oldest != entries_.end()) entries_.erase(oldest);
  }
  entries_[key] = Entry{now, std::move(value)};
}

std::size_t ResourceResultCache::size() {
  auto locked = mutex_.lock();  // poisoned or not: entries go in whole, a lost one is a miss
  return entries_.size();
}

ojson early_refusal_result(const LocalNodeResourceRequest& req) {
  local_node::LocalNodeInfo nowhere;  // no working directory: every operation's empty payload
  return run_operation(req, nowhere, std::nullopt);
}

ojson run_node_resource_op(const LocalNodeResourceRequest& req, const NodeFsServices& services) {
  const CacheTerms terms = cache_terms(req);
  const NodeSessionFields fields = session_fields_of(req);
  // Runs before the cache lookup, so a session that is no longer authorised does not get a cached
  // result.
  const auto session = authorize_session(fields, services);
  if (!session) return early_refusal_result(req);
  // The argument goes in as sent, so "a.txt" and "./a.txt" are separate entries for the same file.
  const std::string key =
      local_node::access_scope_key(fields.server_url, fields.token, fields.network_id) + "|" +
      fields.node_id + "|" + std::string(terms.label) + "|" + terms.argument;
  // Read once, so the age of a new entry counts from before the operation ran and not from when it
  // finished.
  const std::uint64_t now = services.clock();
  if (auto cached = services.cache->lookup(key, now)) return *cached;
  const auto node = locate_for_session(fields, *session, services);
  if (!node) return early_refusal_result(req);
  ojson result = run_operation(req, *node, session->home);
  // Refusals made by the operation itself, such as a restricted path, are stored like any other
  // result.
  services.cache->store(key, now, result);
  return result;
}

}  // namespace ravo::local_node_fs
