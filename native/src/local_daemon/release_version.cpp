#include "local_daemon/release_version.h"

#include <charconv>

#include "common/text.h"

namespace ravo::local_daemon {

namespace {

std::optional<std::uint32_t> read_u32_digits(std::string_view s) {
  if (!is_ascii_digits(s)) return std::nullopt;
  std::uint32_t value = 0;
  auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), value);
  if (ec != std::errc() || end != s.data() + s.size()) return std::nullopt;
  return value;
}

// A decimal u32 that may carry one leading "+".
std::optional<std::uint32_t> read_u32_signed_digits(std::string_view s) {
  if (!s.empty() && s.front() == '+') s.remove_prefix(1);
  return read_u32_digits(s);
}

std::string_view strip_leading_v(std::string_view s) {
  while (!s.empty() && s.front() == 'v') s.remove_prefix(1);
  return s;
}

}  // namespace

std::optional<ReleaseVersion> parse_release_version(std::string_view text) {
  std::string_view s = strip_leading_v(trim_white_space(text));
  if (auto plus = s.find('+'); plus != std::string_view::npos) s = s.substr(0, plus);
  std::string_view core = s;
  std::optional<std::string_view> pre;
  if (auto dash = s.find('-'); dash != std::string_view::npos) {
    core = s.substr(0, dash);
    pre = s.substr(dash + 1);
  }
  std::uint32_t fields[3] = {0, 0, 0};
  for (int i = 0; i < 3; ++i) {
    auto dot = core.find('.');
    std::string_view field = (i < 2) ? core.substr(0, dot) : core;
    if (i < 2 && dot == std::string_view::npos) return std::nullopt;
    auto value = read_u32_digits(field);
    if (!value) return std::nullopt;
    fields[i] = *value;
    if (i < 2) core.remove_prefix(dot + 1);
  }
  ReleaseVersion v{fields[0], fields[1], fields[2], kNoPreview};
  if (pre) {
    constexpr std::string_view kPreview = "preview.";
    if (!pre->starts_with(kPreview)) return std::nullopt;
    auto number = read_u32_digits(pre->substr(kPreview.size()));
    if (!number) return std::nullopt;
    v.preview = *number;
  }
  return v;
}

std::string_view package_spec_version(std::string_view spec) {
  auto at = spec.rfind('@');
  return at == std::string_view::npos ? spec : spec.substr(at + 1);
}

bool version_satisfies_pin(const std::optional<DaemonToolInfo>& tool, std::string_view spec) {
  if (!tool || !tool->version) return false;
  auto have = parse_release_version(*tool->version);
  auto want = parse_release_version(package_spec_version(spec));
  if (!have || !want) return false;
  return *have >= *want;
}

bool node_version_supported(const std::optional<std::string>& version) {
  if (!version) return false;
  std::string_view s = strip_leading_v(*version);
  auto dot = s.find('.');
  std::uint32_t major = read_u32_signed_digits(s.substr(0, dot)).value_or(0);
  if (major > 22) return true;
  if (major < 22 || dot == std::string_view::npos) return false;
  std::string_view rest = s.substr(dot + 1);
  auto minor = read_u32_signed_digits(rest.substr(0, rest.find('.')));
  return minor && *minor >= 13;
}

}  // namespace ravo::local_daemon
