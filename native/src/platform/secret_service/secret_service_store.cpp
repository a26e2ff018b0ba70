#include "platform/secret_service/secret_service_store.h"

#include <fmt/format.h>
#include <libsecret/secret.h>

#include <memory>
#include <vector>

#include "common/text.h"
#include "platform/secret_service/secret_service_error.h"
#include "platform/secret_service/secret_service_schema.h"

namespace ravo::platform {

const SecretSchema& secret_service_item_schema() {
  // Matching by schema name too keeps other programs' items with the same
  // attribute names out of every search.
  static const SecretSchema schema = {kSecretSchemaName,
                                      SECRET_SCHEMA_NONE,
                                      {
                                          {"service", SECRET_SCHEMA_ATTRIBUTE_STRING},
                                          {"account", SECRET_SCHEMA_ATTRIBUTE_STRING},
                                          {nullptr, SECRET_SCHEMA_ATTRIBUTE_STRING},
                                      },
                                      0,
                                      nullptr,
                                      nullptr,
                                      nullptr,
                                      nullptr,
                                      nullptr,
                                      nullptr,
                                      nullptr};
  return schema;
}

namespace {

struct GObjectUnref {
  void operator()(gpointer object) const { g_object_unref(object); }
};
using ServicePtr = std::unique_ptr<SecretService, GObjectUnref>;

struct HashTableUnref {
  void operator()(GHashTable* table) const { g_hash_table_unref(table); }
};
using AttributesPtr = std::unique_ptr<GHashTable, HashTableUnref>;

struct ValueUnref {
  void operator()(SecretValue* value) const { secret_value_unref(value); }
};
using ValuePtr = std::unique_ptr<SecretValue, ValueUnref>;

struct ItemListFree {
  void operator()(GList* list) const { g_list_free_full(list, g_object_unref); }
};
using ItemListPtr = std::unique_ptr<GList, ItemListFree>;

struct ErrorFree {
  void operator()(GError* error) const { g_error_free(error); }
};
using ErrorPtr = std::unique_ptr<GError, ErrorFree>;

constexpr std::string_view kLockedText = "keyring is locked";

Result<ServicePtr> connect() {
  GError* raw = nullptr;
  // No session yet: libsecret opens one when a secret is first transferred.
  SecretService* service = secret_service_get_sync(SECRET_SERVICE_NONE, nullptr, &raw);
  ErrorPtr error(raw);
  if (error) return secret_service_error(*error);
  if (service == nullptr) return secret_storage_unreachable("no Secret Service");
  return ServicePtr(service);
}

AttributesPtr attributes_for(const std::string& service, std::string_view account) {
  GHashTable* table = g_hash_table_new_full(g_str_hash, g_str_equal, g_free, g_free);
  g_hash_table_insert(table, g_strdup("service"), g_strdup(service.c_str()));
  g_hash_table_insert(table, g_strdup("account"), g_strndup(account.data(), account.size()));
  return AttributesPtr(table);
}

Result<ItemListPtr> search(SecretService* service, GHashTable* attributes, int flags) {
  GError* raw = nullptr;
  GList* items = secret_service_search_sync(service, &secret_service_item_schema(), attributes,
                                            static_cast<SecretSearchFlags>(flags), nullptr, &raw);
  ErrorPtr error(raw);
  ItemListPtr list(items);
  if (error) return secret_service_error(*error);
  return list;
}

std::vector<SecretItem*> items_of(const ItemListPtr& list) {
  std::vector<SecretItem*> items;
  for (GList* l = list.get(); l != nullptr; l = l->next)
    items.push_back(static_cast<SecretItem*>(l->data));
  return items;
}

bool any_locked(const std::vector<SecretItem*>& items) {
  for (SecretItem* item : items) {
    if (secret_item_get_locked(item)) return true;
  }
  return false;
}

// The item's secret exactly as stored (it may hold NUL bytes); nullopt when
// the search did not load it.
std::optional<std::string> secret_bytes(SecretItem* item) {
  ValuePtr value(secret_item_get_secret(item));
  if (!value) return std::nullopt;
  gsize size = 0;
  const gchar* data = secret_value_get(value.get(), &size);
  return std::string(data, size);
}

}  // namespace

SecretServiceStore::SecretServiceStore(ServiceName service_name)
    : service_name_(std::move(service_name)) {}

Result<std::optional<std::string>> SecretServiceStore::get(std::string_view account) {
  std::lock_guard<std::mutex> lock(mutex_);
  auto service = TRY(connect());
  AttributesPtr attributes = attributes_for(service_name_(), account);
  ItemListPtr list =
      TRY(search(service.get(), attributes.get(),
                 SECRET_SEARCH_ALL | SECRET_SEARCH_UNLOCK | SECRET_SEARCH_LOAD_SECRETS));
  const std::vector<SecretItem*> items = items_of(list);
  if (items.empty()) return std::optional<std::string>();
  // An unlock prompt that was dismissed, or could not be shown, leaves the
  // item locked: the token exists, so this must not read as missing.
  if (any_locked(items)) return secret_storage_failure(kLockedText);

  std::optional<std::string> found;
  for (SecretItem* item : items) {
    std::optional<std::string> bytes = secret_bytes(item);
    if (!bytes) return secret_storage_failure("the item's secret could not be loaded");
    if (found && *found != *bytes) {
      return Error::format("Entry is matched by {} credentials: {}", items.size(), account);
    }
    found = std::move(bytes);
  }
  if (!is_valid_utf8(*found)) return Error(std::string(kSecretNotUtf8Text));
  return found;
}

Result<void> SecretServiceStore::set(std::string_view account, std::string_view password) {
  std::lock_guard<std::mutex> lock(mutex_);
  auto service = TRY(connect());
  const std::string service_name = service_name_();
  AttributesPtr attributes = attributes_for(service_name, account);
  ValuePtr value(
      secret_value_new(password.data(), static_cast<gssize>(password.size()), "text/plain"));
  // Attributes and labels may be kept unencrypted: neither holds the secret.
  const std::string label = fmt::format("Ravo: {}", account);
  GError* raw = nullptr;
  const gboolean stored = secret_service_store_sync(service.get(), &secret_service_item_schema(),
                                                    attributes.get(), SECRET_COLLECTION_DEFAULT,
                                                    label.c_str(), value.get(), nullptr, &raw);
  ErrorPtr error(raw);
  if (error) return secret_service_error(*error);
  if (!stored) return secret_storage_failure("the item was not stored");

  // Storing replaces the item of the default collection only. A match left in
  // another collection would make later reads ambiguous or, worse, answer a
  // stale token, so the unlocked ones that differ go. A failure here is
  // ignored: the new value is stored, and a later read reports the ambiguity.
  auto leftovers =
      search(service.get(), attributes.get(), SECRET_SEARCH_ALL | SECRET_SEARCH_LOAD_SECRETS);
  if (leftovers.ok()) {
    for (SecretItem* item : items_of(*leftovers)) {
      if (secret_item_get_locked(item)) continue;
      std::optional<std::string> bytes = secret_bytes(item);
      if (bytes && *bytes == password) continue;
      GError* ignored = nullptr;
      secret_item_delete_sync(item, nullptr, &ignored);
      if (ignored != nullptr) g_error_free(ignored);
    }
  }
  return ok();
}

Result<bool> SecretServiceStore::remove(std::string_view account) {
  std::lock_guard<std::mutex> lock(mutex_);
  auto service = TRY(connect());
  AttributesPtr attributes = attributes_for(service_name_(), account);
  ItemListPtr list =
      TRY(search(service.get(), attributes.get(), SECRET_SEARCH_ALL | SECRET_SEARCH_UNLOCK));
  const std::vector<SecretItem*> items = items_of(list);
  if (items.empty()) return false;
  // All or nothing: deleting the unlocked copies only would leave the locked
  // one to come back as the answer later.
  if (any_locked(items)) return secret_storage_failure(kLockedText);
  for (SecretItem* item : items) {
    GError* raw = nullptr;
    secret_item_delete_sync(item, nullptr, &raw);
    ErrorPtr error(raw);
    // Gone in the meantime is as good as deleted.
    if (error && !g_error_matches(error.get(), SECRET_ERROR, SECRET_ERROR_NO_SUCH_OBJECT)) {
      return secret_service_error(*error);
    }
  }
  return true;
}

}  // namespace ravo::platform
