// MemorySecretStore: a secret store in memory, for test binaries only (the
// product has no in-memory or plaintext store).
//
// Thread-safe. A test can make one operation report a missing item or fail
// with a chosen text, for every call until cleared:
//
//   store.inject(SecretOperation::kGet, SecretFault::missing());
//   store.inject(SecretOperation::kSet,
//                SecretFault::error("Platform secure storage failure: locked"));
#pragma once

#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "platform/api/secret_store.h"

namespace ravo::platform::headless {

enum class SecretOperation { kGet, kSet, kRemove };

struct SecretFault {
  // nullopt: the item is reported missing (for kSet, which cannot miss, the
  // call then succeeds without storing anything).
  std::optional<std::string> error_text;

  static SecretFault missing() { return SecretFault{std::nullopt}; }
  static SecretFault error(std::string text) { return SecretFault{std::move(text)}; }
};

class MemorySecretStore final : public SecretStore {
 public:
  Result<std::optional<std::string>> get(std::string_view account) override;
  Result<void> set(std::string_view account, std::string_view password) override;
  Result<bool> remove(std::string_view account) override;

  void inject(SecretOperation operation, SecretFault fault);
  void clear_faults();

  // The stored password, bypassing injected faults.
  std::optional<std::string> peek(std::string_view account) const;
  std::vector<std::string> accounts() const;
  // Every call so far, as "get account", "set account", "remove account".
  std::vector<std::string> calls() const;

 private:
  mutable std::mutex mutex_;
  std::map<std::string, std::string, std::less<>> items_;
  std::map<SecretOperation, SecretFault> faults_;
  std::vector<std::string> calls_;
};

}  // namespace ravo::platform::headless
