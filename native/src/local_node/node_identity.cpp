#include "local_node/node_identity.h"

#include "common/sha256.h"
#include "common/text.h"

#include <unicode/utf8.h>

#include <cstdint>
#include <cstdlib>

namespace ravo::local_node {

namespace {

std::optional<std::string> usable_home(std::optional<std::string> value) {
  if (!value || value->empty() || value->front() != '/') return std::nullopt;
  return value;
}

// True when `text` is well-formed UTF-8 and `accept` holds for every code
// point. Node ids are at most 128 bytes here, well inside ICU's int32 index.
template <typename Accept>
bool every_code_point(std::string_view text, Accept accept) {
  const auto* bytes = reinterpret_cast<const uint8_t*>(text.data());
  const auto length = static_cast<int32_t>(text.size());
  for (int32_t i = 0; i < length;) {
    UChar32 c = 0;
    U8_NEXT(bytes, i, length, c);
    if (c < 0 || !accept(static_cast<char32_t>(c))) return false;
  }
  return true;
}

}  // namespace

std::optional<std::string> local_home_dir(const EnvironmentLookup& lookup) {
  if (auto home = lookup("HOME")) return usable_home(std::move(home));
  return usable_home(lookup("USERPROFILE"));
}

std::optional<std::string> local_home_dir() {
  return local_home_dir([](const char* name) -> std::optional<std::string> {
    const char* value = std::getenv(name);
    if (value == nullptr) return std::nullopt;
    return std::string(value);
  });
}

Result<std::string> validate_node_id(std::string_view node_id) {
  const std::string_view trimmed = trim_white_space(node_id);
  if (trimmed.empty() || trimmed.size() > kMaxNodeIdBytes) return Error(kInvalidNodeIdText);
  if (trimmed.find_first_of(std::string_view("/\\\0", 3)) != std::string_view::npos ||
      trimmed.find("..") != std::string_view::npos) {
    return Error(kInvalidNodeIdText);
  }
  const bool clean = every_code_point(trimmed, [](char32_t cp) {
    return !is_unicode_white_space(cp) && !is_control_character(cp);
  });
  if (!clean) return Error(kInvalidNodeIdText);
  return std::string(trimmed);
}

std::string access_scope_key(std::string_view server_url, std::string_view token,
                             std::optional<std::string_view> network_id) {
  std::string_view url = trim_white_space(server_url);
  while (!url.empty() && url.back() == '/') url.remove_suffix(1);
  std::string input;
  input.append(url);
  input.push_back('|');
  input.append(trim_white_space(token));
  input.push_back('|');
  if (network_id) input.append(trim_white_space(*network_id));
  return sha256_hex(input);
}

}  // namespace ravo::local_node
