// Test binaries only (header-only, so nothing of it reaches the product):
// direct libsecret access to a throwaway keyring, for planting items the
// store would never write, counting copies and locking the keyring.
#pragma once

#include <libsecret/secret.h>
#include <stdlib.h>

#include <string>

#include "common/result.h"
#include "platform/secret_service/secret_service_schema.h"
#include "platform/secret_service/secret_service_store.h"

namespace ravo::platform::keyring_test {

// dbus-run-session listens under a temporary directory ("unix:tmpdir=/tmp"
// in Debian's session.conf); a login session's bus lives in /run/user/UID.
// RAVO_KEYCHAIN_TEST_BUS=1 asserts by hand that the bus is a throwaway one.
inline bool on_throwaway_session_bus() {
  const char* forced = ::getenv("RAVO_KEYCHAIN_TEST_BUS");
  if (forced != nullptr && std::string(forced) == "1") return true;
  const char* address = ::getenv("DBUS_SESSION_BUS_ADDRESS");
  if (address == nullptr || *address == '\0') return false;
  const std::string a(address);
  return a.find("/run/user/") == std::string::npos && a.find("/tmp/dbus-") != std::string::npos;
}

inline GHashTable* store_attributes(const std::string& service, const std::string& account) {
  GHashTable* table = g_hash_table_new_full(g_str_hash, g_str_equal, g_free, g_free);
  g_hash_table_insert(table, g_strdup("service"), g_strdup(service.c_str()));
  g_hash_table_insert(table, g_strdup("account"), g_strdup(account.c_str()));
  return table;
}

// Stores an item as the store would find it, but with any bytes and in any
// collection ("default", "session").
inline Result<void> plant_item(const std::string& service, const std::string& account,
                               const std::string& bytes,
                               const char* collection = SECRET_COLLECTION_DEFAULT) {
  GError* error = nullptr;
  SecretService* secret_service =
      secret_service_get_sync(SECRET_SERVICE_OPEN_SESSION, nullptr, &error);
  if (secret_service == nullptr) {
    std::string text = error != nullptr ? error->message : "no service";
    g_clear_error(&error);
    return Error(text);
  }
  GHashTable* attrs = store_attributes(service, account);
  SecretValue* value =
      secret_value_new(bytes.data(), static_cast<gssize>(bytes.size()), "text/plain");
  const bool stored = secret_service_store_sync(secret_service, &secret_service_item_schema(),
                                                attrs, collection, "planted", value, nullptr,
                                                &error);
  const std::string text = error != nullptr ? error->message : "not stored";
  g_clear_error(&error);
  secret_value_unref(value);
  g_hash_table_unref(attrs);
  g_object_unref(secret_service);
  if (!stored) return Error(text);
  return ok();
}

// How many items of any collection carry the account (-1: no service).
inline int count_items(const std::string& service, const std::string& account) {
  SecretService* secret_service = secret_service_get_sync(SECRET_SERVICE_NONE, nullptr, nullptr);
  if (secret_service == nullptr) return -1;
  GHashTable* attrs = store_attributes(service, account);
  GList* items = secret_service_search_sync(secret_service, &secret_service_item_schema(), attrs,
                                            SECRET_SEARCH_ALL, nullptr, nullptr);
  const int n = static_cast<int>(g_list_length(items));
  g_list_free_full(items, g_object_unref);
  g_hash_table_unref(attrs);
  g_object_unref(secret_service);
  return n;
}

// Locks the default collection, the state after a dismissed unlock prompt.
// Without a display it cannot be unlocked again for the keyring's lifetime.
inline Result<void> lock_default_collection() {
  GError* error = nullptr;
  SecretService* service = secret_service_get_sync(SECRET_SERVICE_NONE, nullptr, &error);
  if (service == nullptr) {
    std::string text = error != nullptr ? error->message : "no service";
    g_clear_error(&error);
    return Error(text);
  }
  SecretCollection* collection = secret_collection_for_alias_sync(
      service, SECRET_COLLECTION_DEFAULT, SECRET_COLLECTION_NONE, nullptr, &error);
  std::string failure;
  if (collection != nullptr) {
    GList* objects = g_list_append(nullptr, collection);
    if (secret_service_lock_sync(service, objects, nullptr, nullptr, &error) < 1) {
      failure = error != nullptr ? error->message : "nothing was locked";
    }
    g_list_free(objects);
    g_object_unref(collection);
  } else {
    failure = error != nullptr ? error->message : "no default collection";
  }
  g_clear_error(&error);
  g_object_unref(service);
  if (!failure.empty()) return Error(failure);
  return ok();
}

}  // namespace ravo::platform::keyring_test
