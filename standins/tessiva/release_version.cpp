/*
 * Turns version text into numbers that compare in release order, and derives the schema from that
 * comparison. Parsing strips the text from the outside in, then reads three numbers and an
 * optional preview number, giving none at the first mismatch.
 */
#include "release_version.h"

#include <charconv>
#include <limits>
#include <string>

namespace tessiva {

namespace {

bool is_blank(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }

std::optional<uint32_t> parse_u32_digits(std::string_view text) {
  if (text.empty()) return std::nullopt;
  for (char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
  }
  uint32_t value = 0;
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  // Catches overflow: 4294967296 has only digits but does not fit 32 bits.
  if (ec != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return value;
}

}  // namespace

std::optional<ReleaseVersion> parse_release_version(std::string_view text) {
  while (!text.empty() && is_blank(text.front())) text.remove_prefix(1);
  while (!text.empty() && is_blank(text.back())) text.remove_suffix(1);
  while (!text.empty() && text.front() == 'v') text.remove_prefix(1);
  // Cut before looking for a dash, so "1.2.3+a-b" is plain 1.2.3 and not a pre-release.
  if (auto plus = text.find('+'); plus != std::string_view::npos) text = text.substr(0, plus);

  std::string_view core = text;
  std::optional<std::string_view> pre;
  if (auto dash = text.find('-'); dash != std::string_view::npos) {
    core = text.substr(0, dash);
    pre = text.substr(dash + 1);
  }

  uint32_t fields[3];
  for (int i = 0; i < 3; ++i) {
    auto dot = core.find('.');
    std::string_view field = i < 2 ? core.substr(0, dot) : core;
    if (i < 2 && dot == std::string_view::npos) return std::nullopt;
    auto value = parse_u32_digits(field);
    if (!value) return std::nullopt;
    fields[i] = *value;
    if (i < 2) core.remove_prefix(dot + 1);
  }

  ReleaseVersion version{fields[0], fields[1], fields[2], std::numeric_limits<uint32_t>::max()};
  if (pre) {
    constexpr std::string_view kPreview = "preview.";
    if (pre->substr(0, kPreview.size()) != kPreview) return std::nullopt;
    auto number = parse_u32_digits(pre->substr(kPreview.size()));
    if (!number) return std::nullopt;
    version.preview = *number;
  }
  return version;
}

int schema_for_version(const ReleaseVersion& version) {
  // So 0.9.0-preview.127 gives 1, while preview.128 and 0.9.0 itself give 2.
  static const ReleaseVersion kFirstSchema2 = *parse_release_version("0.9.0-preview.128");
  return version < kFirstSchema2 ? 1 : 2;
}

}  // namespace tessiva
