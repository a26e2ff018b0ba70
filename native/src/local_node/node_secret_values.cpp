#include "local_node/node_secret_values.h"

#include "common/path_prefix.h"
#include "common/text.h"
#include "local_node/secret_patterns.h"
#include "storage/file_read.h"

#include <algorithm>

namespace ravo::local_node {

namespace fs = std::filesystem;

namespace {

bool is_secret_key(const std::string& key) {
  if (key == "node_token" || key == "hub_token" || key == "token") return true;
  return RE2::PartialMatch(key, sensitive_key_name_re());
}

}  // namespace

void node_token_values(const nlohmann::json& config, std::vector<std::string>& values) {
  // An explicit stack: a configuration nested thousands deep must not
  // exhaust a small thread stack.
  std::vector<const nlohmann::json*> pending{&config};
  while (!pending.empty()) {
    const nlohmann::json* object = pending.back();
    pending.pop_back();
    if (!object->is_object()) continue;
    for (auto it = object->begin(); it != object->end(); ++it) {
      if (it->is_object()) {
        pending.push_back(&*it);
      } else if (it->is_string()) {
        const auto& value = it->get_ref<const std::string&>();
        if (value.size() >= kMinSecretValueBytes && is_secret_key(it.key()))
          values.push_back(value);
      }
    }
  }
}

void read_secrets_env(const fs::path& node_dir, const fs::path& root,
                      std::vector<std::string>& values) {
  const fs::path path = node_dir / "secrets.env";
  std::error_code ec;
  const fs::path canonical = fs::canonical(path, ec);
  if (ec || !path_is_within(canonical, root)) return;
  const auto text = storage::read_text_file_limited(path.native(), storage::kSecretsEnvLimit);
  if (!text) return;

  std::string_view rest = *text;
  while (!rest.empty()) {
    const std::size_t newline = rest.find('\n');
    std::string_view line = rest.substr(0, newline);
    rest = newline == std::string_view::npos ? std::string_view() : rest.substr(newline + 1);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    line = trim_white_space(line);
    if (line.empty() || line.front() == '#') continue;
    if (line.substr(0, 7) == "export ") line.remove_prefix(7);
    const std::size_t equals = line.find('=');
    if (equals == std::string_view::npos) continue;
    std::string_view value = trim_white_space(line.substr(equals + 1));
    if (value.size() >= 2 && (value.front() == '\'' || value.front() == '"') &&
        value.back() == value.front()) {
      value = value.substr(1, value.size() - 2);
    }
    if (value.size() >= kMinSecretValueBytes) values.emplace_back(value);
  }
}

void sort_secret_values(std::vector<std::string>& values) {
  std::sort(values.begin(), values.end(), [](const std::string& a, const std::string& b) {
    if (a.size() != b.size()) return a.size() > b.size();
    return a < b;
  });
}

std::vector<std::string> finalize_secret_values(std::vector<std::string> values) {
  std::erase_if(values, [](const std::string& v) { return v.size() < kMinSecretValueBytes; });
  sort_secret_values(values);
  values.erase(std::unique(values.begin(), values.end()), values.end());
  return values;
}

}  // namespace ravo::local_node
