#include "local_node/redact_secrets.h"

#include "common/token_formats.h"
#include "local_node/secret_patterns.h"
#include "local_node/unicode_word.h"

#include <array>
#include <optional>
#include <vector>

namespace ravo::local_node {

namespace {

// Copies into a new text only once the first replacement is made, so a pass
// without a match costs no allocation.
class Rewriter {
 public:
  explicit Rewriter(std::string_view text) : text_(text) {}

  void replace(std::size_t start, std::size_t end, std::string_view kept_before,
               std::string_view replacement) {
    if (!out_) {
      out_.emplace();
      out_->reserve(text_.size());
    }
    out_->append(text_.substr(copied_, start - copied_));
    out_->append(kept_before);
    out_->append(replacement);
    copied_ = end;
  }

  // The rewritten text, or nothing when no replacement was made.
  std::optional<std::string> finish() {
    if (out_) out_->append(text_.substr(copied_));
    return std::move(out_);
  }

 private:
  std::string_view text_;
  std::size_t copied_ = 0;
  std::optional<std::string> out_;
};

bool word_character_before(std::string_view text, std::size_t pos) {
  const auto cp = code_point_before(text, pos);
  return cp && is_unicode_word_character(*cp);
}

bool word_character_at(std::string_view text, std::size_t pos) {
  const auto cp = code_point_at(text, pos);
  return cp && is_unicode_word_character(*cp);
}

// The end of an exact match that RE2 reported as [start, end), or nothing
// when the Unicode boundaries reject it.
std::optional<std::size_t> exact_end(const SecretPattern& pattern, std::string_view text,
                                     std::size_t start, std::size_t end) {
  if (pattern.leading_boundary && word_character_before(text, start)) return std::nullopt;
  switch (pattern.trailing) {
    case TrailingBoundary::none: return end;
    case TrailingBoundary::after_word_run:
      if (word_character_at(text, end)) return std::nullopt;
      return end;
    case TrailingBoundary::walk_back:
      for (std::size_t candidate = end; candidate >= start + pattern.walk_back_min_length;
           --candidate) {
        if (is_unicode_word_boundary(text, candidate)) return candidate;
      }
      return std::nullopt;
  }
  return std::nullopt;
}

std::string_view group_text(const re2::StringPiece& group) { return {group.data(), group.size()}; }

// Applies one pass; nothing when it changed nothing.
std::optional<std::string> apply_pattern(const SecretPattern& pattern, std::string_view text) {
  const RE2& re = *pattern.re;
  const int group_count = 1 + re.NumberOfCapturingGroups();
  std::array<re2::StringPiece, 8> groups;
  Rewriter rewriter(text);
  std::size_t pos = 0;
  const re2::StringPiece whole(text.data(), text.size());
  while (pos <= text.size()) {
    // The whole text is passed every time so that `^` and `\b` see the bytes
    // before `pos`.
    if (!re.Match(whole, pos, text.size(), RE2::UNANCHORED, groups.data(), group_count)) break;
    const auto start = static_cast<std::size_t>(groups[0].data() - text.data());
    const std::size_t reported_end = start + groups[0].size();
    const auto end = exact_end(pattern, text, start, reported_end);
    if (!end) {
      pos = start + code_point_length_at(text, start);
      continue;
    }
    // The text of groups 1 to n as far as it lies before the value.
    const auto kept_until = [&](std::size_t group) {
      return text.substr(start,
                         static_cast<std::size_t>(groups[group].data() - text.data()) - start);
    };
    switch (pattern.rewrite) {
      case SecretRewrite::whole: rewriter.replace(start, *end, {}, kRedactedMarker); break;
      case SecretRewrite::keep_prefix_word:
        rewriter.replace(start, *end, group_text(groups[1]), "_[REDACTED]");
        break;
      case SecretRewrite::keep_group1_dquoted:
        rewriter.replace(start, *end, group_text(groups[1]), "\"[REDACTED]\"");
        break;
      case SecretRewrite::keep_group1_squoted:
        rewriter.replace(start, *end, group_text(groups[1]), "'[REDACTED]'");
        break;
      case SecretRewrite::keep_group1_unless_group2_marker:
        if (!is_redaction_marker(group_text(groups[2]))) {
          rewriter.replace(start, *end, group_text(groups[1]), kRedactedMarker);
        }
        break;
      case SecretRewrite::keep_scheme_word:
        rewriter.replace(start, *end, group_text(groups[1]), " [REDACTED]");
        break;
      case SecretRewrite::keep_key_dquoted_unless_empty_or_marker:
        if (!groups[2].empty() && !is_redaction_marker(group_text(groups[2]))) {
          rewriter.replace(start, *end, group_text(groups[1]), "\"[REDACTED]\"");
        }
        break;
      case SecretRewrite::keep_key_squoted_unless_empty_or_marker:
        if (!groups[2].empty() && !is_redaction_marker(group_text(groups[2]))) {
          rewriter.replace(start, *end, group_text(groups[1]), "'[REDACTED]'");
        }
        break;
      case SecretRewrite::keep_key_unless_group4_marker:
        if (!is_redaction_marker(group_text(groups[4]))) {
          // Groups 1 to 3 are adjacent and end where the value begins.
          rewriter.replace(start, *end, kept_until(4), kRedactedMarker);
        }
        break;
    }
    // No pattern matches the empty text, so this always moves on.
    pos = *end > start ? *end : start + 1;
  }
  return rewriter.finish();
}

std::string replace_known_values(std::string text, std::span<const std::string> known_values) {
  for (const std::string& value : known_values) {
    if (value.empty() || text.find(value) == std::string::npos) continue;
    std::string out;
    out.reserve(text.size());
    std::size_t from = 0;
    for (std::size_t at = text.find(value); at != std::string::npos; at = text.find(value, from)) {
      out.append(text, from, at - from);
      out.append(kRedactedMarker);
      from = at + value.size();
    }
    out.append(text, from, std::string::npos);
    text = std::move(out);
  }
  return text;
}

std::string apply_all_patterns(std::string text) {
  for (const SecretPattern& pattern : secret_patterns()) {
    if (auto changed = apply_pattern(pattern, text)) text = std::move(*changed);
  }
  return text;
}

bool no_pattern_can_match(std::string_view text) {
  RE2::Set::ErrorInfo info{};
  const bool matched =
      secret_pattern_set().Match(re2::StringPiece(text.data(), text.size()), nullptr, &info);
  return !matched && info.kind == RE2::Set::kNoError;
}

}  // namespace

bool is_redaction_marker(std::string_view text) {
  if (text == "[REDACTED]" || text == "[REDACTED") return true;
  for (std::string_view prefix :
       {token_formats::kHubNodeTokenPrefix, token_formats::kHubUserTokenPrefix,
        token_formats::kHubAgentTokenPrefix}) {
    // The prefixes end in "_", which the marker forms share.
    if (text.size() <= prefix.size() || text.substr(0, prefix.size()) != prefix) continue;
    const std::string_view rest = text.substr(prefix.size());
    if (rest == "[REDACTED]" || rest == "[REDACTED") return true;
  }
  return false;
}

std::string replace_matches_redacted(const RE2& re, std::string_view text) {
  Rewriter rewriter(text);
  std::size_t pos = 0;
  re2::StringPiece match;
  const re2::StringPiece whole(text.data(), text.size());
  while (pos <= text.size() && re.Match(whole, pos, text.size(), RE2::UNANCHORED, &match, 1)) {
    const auto start = static_cast<std::size_t>(match.data() - text.data());
    const std::size_t end = start + match.size();
    rewriter.replace(start, end, {}, kRedactedMarker);
    pos = end > start ? end : end + code_point_length_at(text, end);
  }
  if (auto changed = rewriter.finish()) return std::move(*changed);
  return std::string(text);
}

std::string cut_to_redaction_limit(std::string text) {
  // Count characters by their lead bytes; stop at the 4001st.
  std::size_t chars = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if ((static_cast<unsigned char>(text[i]) & 0xC0) == 0x80) continue;
    if (chars == kRedactedTextMaxChars) {
      text.resize(i);
      text.append(kCutSuffix);
      return text;
    }
    ++chars;
  }
  return text;
}

std::string redact_secrets_sequential(std::string_view text,
                                      std::span<const std::string> known_values) {
  return cut_to_redaction_limit(
      apply_all_patterns(replace_known_values(std::string(text), known_values)));
}

std::string redact_secrets(std::string_view text, std::span<const std::string> known_values) {
  std::string after_known = replace_known_values(std::string(text), known_values);
  if (no_pattern_can_match(after_known)) return cut_to_redaction_limit(std::move(after_known));
  return cut_to_redaction_limit(apply_all_patterns(std::move(after_known)));
}

}  // namespace ravo::local_node
