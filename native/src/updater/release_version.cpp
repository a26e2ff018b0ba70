/*
 * Parses a version by cutting it from the right: build metadata at the first "+", then the
 * pre-release at the first "-", leaving three dotted numbers. The numbers are stored as integers
 * and the pre-release identifiers as text, which the comparison later sorts into numeric and
 * alphanumeric. Comparison relies on the parser having refused leading zeros.
 */
#include "updater/release_version.h"

#include <algorithm>
#include <charconv>

#include "common/text.h"

namespace ravo::updater {
namespace {

bool is_identifier_text(std::string_view s) {
  return !s.empty() && std::all_of(s.begin(), s.end(), [](char c) {
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '-';
  });
}

// Empty pieces are kept so that callers can refuse them: "a..b" gives "a", "" and "b", and an
// empty string gives one empty piece. The views point into `s`.
std::vector<std::string_view> split_dots(std::string_view s) {
  std::vector<std::string_view> parts;
  size_t start = 0;
  while (true) {
    size_t dot = s.find('.', start);
    parts.push_back(
        s.substr(start, dot == std::string_view::npos ? std::string_view::npos : dot - start));
    if (dot == std::string_view::npos) break;
    start = dot + 1;
  }
  return parts;
}

// A numeric field or identifier: digits without a leading zero.
bool read_number(std::string_view s, unsigned long long& out) {
  // A single "0" passes but "01" does not. A value above 18446744073709551615 makes `from_chars`
  // report an error, so it is refused, not wrapped.
  if (!is_ascii_digits(s) || (s.size() > 1 && s[0] == '0')) return false;
  auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), out);
  return ec == std::errc() && end == s.data() + s.size();
}

}  // namespace

Result<ReleaseVersion> parse_release_version(std::string_view text) {
  auto invalid = [&] {
    return Error::format("invalid version `{}`: expected major.minor.patch", text);
  };
  std::string_view rest = text;
  if (rest.starts_with("desktop-")) rest.remove_prefix(8);
  if (rest.starts_with("v")) rest.remove_prefix(1);

  ReleaseVersion version;
  // Once parsing succeeds, this text holds only ASCII letters, digits, ".", "-" and "+", so it
  // forms a single path component.
  version.normalised = std::string(rest);
  std::string_view core = rest;
  // The "+" must be cut first because build metadata may contain hyphens: "1.2.3+a-b" has no
  // pre-release.
  if (size_t plus = core.find('+'); plus != std::string_view::npos) {
    for (auto id : split_dots(core.substr(plus + 1))) {
      if (!is_identifier_text(id)) return invalid();
    }
    core = core.substr(0, plus);
  }
  if (size_t dash = core.find('-'); dash != std::string_view::npos) {
    for (auto id : split_dots(core.substr(dash + 1))) {
      unsigned long long ignored = 0;
      // "01" is refused as a number with a leading zero, while "01a" is accepted as text.
      if (!is_identifier_text(id) || (is_ascii_digits(id) && !read_number(id, ignored)))
        return invalid();
      version.pre_release.emplace_back(id);
    }
    core = core.substr(0, dash);
  }
  auto fields = split_dots(core);
  if (fields.size() != 3 || !read_number(fields[0], version.major) ||
      !read_number(fields[1], version.minor) || !read_number(fields[2], version.patch)) {
    return invalid();
  }
  return version;
}

std::strong_ordering compare_versions(const ReleaseVersion& a, const ReleaseVersion& b) {
  if (auto c = a.major <=> b.major; c != 0) return c;
  if (auto c = a.minor <=> b.minor; c != 0) return c;
  if (auto c = a.patch <=> b.patch; c != 0) return c;
  if (a.pre_release.empty() && b.pre_release.empty()) return std::strong_ordering::equal;
  // A release ranks above each of its pre-releases.
  if (a.pre_release.empty()) return std::strong_ordering::greater;
  if (b.pre_release.empty()) return std::strong_ordering::less;
  size_t n = std::min(a.pre_release.size(), b.pre_release.size());
  for (size_t i = 0; i < n; ++i) {
    const std::string& x = a.pre_release[i];
    const std::string& y = b.pre_release[i];
    bool xn = is_ascii_digits(x), yn = is_ascii_digits(y);
    // The length decides first, so "2" ranks below "11" although it sorts after it as text.
    if (xn && yn) {
      // Equal-length digit strings without leading zeros compare as text.
      if (auto c = x.size() <=> y.size(); c != 0) return c;
      if (auto c = x.compare(y) <=> 0; c != 0) return c;
    } else if (xn != yn) {
      return xn ? std::strong_ordering::less : std::strong_ordering::greater;
    } else if (auto c = x.compare(y) <=> 0; c != 0) {
      return c;
    }
  }
  // All shared identifiers are equal here, so the longer list wins: "alpha" is below "alpha.1".
  return a.pre_release.size() <=> b.pre_release.size();
}

}  // namespace ravo::updater
