/*
 * Keeps passwords in a map and logs each get, set and remove before looking at injected faults, so
 * failed calls show up in calls() too. A fault takes the place of the map access and leaves the
 * stored items as they were. One mutex guards items, faults and log together; the inspection
 * methods return copies, so their results stay valid once it is released.
 */
#include "platform/headless/memory_secret_store.h"

namespace ravo::platform::headless {

Result<std::optional<std::string>> MemorySecretStore::get(std::string_view account) {
  std::lock_guard lock(mutex_);
  calls_.push_back("get " + std::string(account));
  if (auto it = faults_.find(SecretOperation::kGet); it != faults_.end()) {
    if (it->second.error_text) return Error(*it->second.error_text);
    // A fault without text mimics an absent item even if the account is stored; peek() would still
    // return its password.
    return std::optional<std::string>();
  }
  auto item = items_.find(account);
  if (item == items_.end()) return std::optional<std::string>();
  return std::optional<std::string>(item->second);
}

Result<void> MemorySecretStore::set(std::string_view account, std::string_view password) {
  std::lock_guard lock(mutex_);
  calls_.push_back("set " + std::string(account));
  if (auto it = faults_.find(SecretOperation::kSet); it != faults_.end()) {
    if (it->second.error_text) return Error(*it->second.error_text);
    return ok();
  }
  items_.insert_or_assign(std::string(account), std::string(password));
  return ok();
}

Result<bool> MemorySecretStore::remove(std::string_view account) {
  std::lock_guard lock(mutex_);
  calls_.push_back("remove " + std::string(account));
  if (auto it = faults_.find(SecretOperation::kRemove); it != faults_.end()) {
    if (it->second.error_text) return Error(*it->second.error_text);
    // Reports that nothing was removed; an item that is stored stays in place.
    return false;
  }
  auto item = items_.find(account);
  if (item == items_.end()) return false;
  items_.erase(item);
  return true;
}

void MemorySecretStore::inject(SecretOperation operation, SecretFault fault) {
  std::lock_guard lock(mutex_);
  // A second fault for the same operation replaces the first: after an error and then a missing
  // fault, only the missing one applies.
  faults_.insert_or_assign(operation, std::move(fault));
}

void MemorySecretStore::clear_faults() {
  std::lock_guard lock(mutex_);
  faults_.clear();
}

std::optional<std::string> MemorySecretStore::peek(std::string_view account) const {
  std::lock_guard lock(mutex_);
  auto item = items_.find(account);
  if (item == items_.end()) return std::nullopt;
  return item->second;
}

std::vector<std::string> MemorySecretStore::accounts() const {
  std::lock_guard lock(mutex_);
  std::vector<std::string> out;
  for (const auto& [account, password] : items_) out.push_back(account);
  return out;
}

std::vector<std::string> MemorySecretStore::calls() const {
  std::lock_guard lock(mutex_);
  return calls_;
}

}  // namespace ravo::platform::headless
