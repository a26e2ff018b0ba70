#include "platform/secret_service/secret_service_store.h"

#include <fmt/format.h>
#include <libsecret/secret.h>

#include <cstring>

#include <memory>

namespace ravo::platform {
namespace {

const SecretSchema& item_schema() {
  // Items are matched by their attributes only, whatever schema wrote them.
  static const SecretSchema schema = {
      "org.freedesktop.Secret.Generic",
      SECRET_SCHEMA_DONT_MATCH_NAME,
      {
          {"service", SECRET_SCHEMA_ATTRIBUTE_STRING},
          {"account", SECRET_SCHEMA_ATTRIBUTE_STRING},
          {nullptr, SECRET_SCHEMA_ATTRIBUTE_STRING},
      },
      0, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr};
  return schema;
}

struct GObjectUnref {
  void operator()(gpointer object) const { g_object_unref(object); }
};
template <typename T>
using GObjectPtr = std::unique_ptr<T, GObjectUnref>;

struct HashTableUnref {
  void operator()(GHashTable* table) const { g_hash_table_unref(table); }
};
using AttributesPtr = std::unique_ptr<GHashTable, HashTableUnref>;

struct ValueUnref {
  void operator()(SecretValue* value) const { secret_value_unref(value); }
};
using ValuePtr = std::unique_ptr<SecretValue, ValueUnref>;

// Frees a GList of SecretItem* and its items.
struct ItemListFree {
  void operator()(GList* list) const { g_list_free_full(list, g_object_unref); }
};
using ItemListPtr = std::unique_ptr<GList, ItemListFree>;

struct ErrorFree {
  void operator()(GError* error) const { g_error_free(error); }
};
using ErrorPtr = std::unique_ptr<GError, ErrorFree>;

std::string message_of(const GError* error) {
  return error != nullptr && error->message != nullptr ? std::string(error->message)
                                                       : std::string("unknown error");
}

// Errors that mean the Secret Service is not there at all, as opposed to a
// service that answered with a failure.
bool is_unreachable(const GError* error) {
  if (error == nullptr) return false;
  if (error->domain == G_DBUS_ERROR) {
    switch (error->code) {
      case G_DBUS_ERROR_SERVICE_UNKNOWN:
      case G_DBUS_ERROR_NAME_HAS_NO_OWNER:
      case G_DBUS_ERROR_NO_SERVER:
      case G_DBUS_ERROR_DISCONNECTED:
      case G_DBUS_ERROR_SPAWN_EXEC_FAILED:
      case G_DBUS_ERROR_SPAWN_FAILED:
      case G_DBUS_ERROR_SPAWN_CHILD_EXITED:
      case G_DBUS_ERROR_SPAWN_SERVICE_NOT_FOUND:
      case G_DBUS_ERROR_SPAWN_SERVICE_INVALID:
        return true;
      default:
        return false;
    }
  }
  return error->domain == G_IO_ERROR &&
         (error->code == G_IO_ERROR_CLOSED || error->code == G_IO_ERROR_NOT_FOUND ||
          error->code == G_IO_ERROR_CONNECTION_REFUSED);
}

Error call_failed(const GError* error) {
  if (is_unreachable(error)) return secret_storage_unreachable(message_of(error));
  return secret_storage_failure(message_of(error));
}

Result<GObjectPtr<SecretService>> connect() {
  GError* raw = nullptr;
  SecretService* service = secret_service_get_sync(SECRET_SERVICE_OPEN_SESSION, nullptr, &raw);
  ErrorPtr error(raw);
  if (service == nullptr) return secret_storage_unreachable(message_of(error.get()));
  return GObjectPtr<SecretService>(service);
}

AttributesPtr attributes_for(const std::string& service, std::string_view account) {
  std::string account_text(account);
  return AttributesPtr(secret_attributes_build(&item_schema(), "service", service.c_str(),
                                               "account", account_text.c_str(), nullptr));
}

Result<ItemListPtr> search(SecretService* service, GHashTable* attributes, SecretSearchFlags flags) {
  GError* raw = nullptr;
  // No SECRET_SEARCH_UNLOCK: unlocking would prompt for the keyring password.
  GList* items = secret_service_search_sync(service, &item_schema(), attributes, flags, nullptr, &raw);
  ErrorPtr error(raw);
  if (error) return call_failed(error.get());
  return ItemListPtr(items);
}

// A password may hold NUL bytes, which g_utf8_validate refuses on its own.
bool is_utf8(const char* data, gsize size) {
  gsize start = 0;
  while (start < size) {
    const void* nul = memchr(data + start, '\0', size - start);
    gsize end = nul ? static_cast<gsize>(static_cast<const char*>(nul) - data) : size;
    if (!g_utf8_validate(data + start, static_cast<gssize>(end - start), nullptr)) return false;
    start = end + 1;
  }
  return true;
}

Error locked_item() { return secret_storage_failure("the item is locked"); }

}  // namespace

SecretServiceStore::SecretServiceStore(std::string service) : service_(std::move(service)) {}

Result<std::optional<std::string>> SecretServiceStore::get(std::string_view account) {
  auto service = TRY(connect());
  AttributesPtr attributes = attributes_for(service_, account);
  // Without SECRET_SEARCH_ALL, an unlocked match is preferred to a locked one.
  ItemListPtr items = TRY(search(service.get(), attributes.get(), SECRET_SEARCH_LOAD_SECRETS));
  if (!items) return std::optional<std::string>();
  auto* item = static_cast<SecretItem*>(items->data);
  if (secret_item_get_locked(item)) return locked_item();
  ValuePtr value(secret_item_get_secret(item));
  if (!value) return secret_storage_failure("the item's secret could not be loaded");
  gsize size = 0;
  const gchar* data = secret_value_get(value.get(), &size);
  if (!is_utf8(data, size)) return Error(std::string(kSecretNotUtf8Text));
  return std::optional<std::string>(std::string(data, size));
}

Result<void> SecretServiceStore::set(std::string_view account, std::string_view password) {
  auto service = TRY(connect());
  GError* raw = nullptr;
  GObjectPtr<SecretCollection> collection(secret_collection_for_alias_sync(
      service.get(), SECRET_COLLECTION_DEFAULT, SECRET_COLLECTION_NONE, nullptr, &raw));
  ErrorPtr error(raw);
  if (error) return call_failed(error.get());
  if (!collection) return secret_storage_failure("there is no default collection");
  // Storing into a locked collection would start an unlock prompt.
  if (secret_collection_get_locked(collection.get()))
    return secret_storage_failure("the default collection is locked");

  AttributesPtr attributes = attributes_for(service_, account);
  ValuePtr value(secret_value_new(password.data(), static_cast<gssize>(password.size()), "text/plain"));
  std::string label = fmt::format("{} ({})", service_, account);
  raw = nullptr;
  GObjectPtr<SecretItem> item(secret_item_create_sync(collection.get(), &item_schema(),
                                                      attributes.get(), label.c_str(), value.get(),
                                                      SECRET_ITEM_CREATE_REPLACE, nullptr, &raw));
  error.reset(raw);
  if (error) return call_failed(error.get());
  if (!item) return secret_storage_failure("the item was not created");
  return ok();
}

Result<bool> SecretServiceStore::remove(std::string_view account) {
  auto service = TRY(connect());
  AttributesPtr attributes = attributes_for(service_, account);
  ItemListPtr items = TRY(search(service.get(), attributes.get(), SECRET_SEARCH_ALL));
  if (!items) return false;
  for (GList* l = items.get(); l != nullptr; l = l->next) {
    if (secret_item_get_locked(static_cast<SecretItem*>(l->data))) return locked_item();
  }
  for (GList* l = items.get(); l != nullptr; l = l->next) {
    GError* raw = nullptr;
    secret_item_delete_sync(static_cast<SecretItem*>(l->data), nullptr, &raw);
    ErrorPtr error(raw);
    if (error) return call_failed(error.get());
  }
  return true;
}

}  // namespace ravo::platform
