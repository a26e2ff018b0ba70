/*
 * Turns the pattern texts below into RE2 objects once per process, at the first call that needs
 * them. Each secret pattern's text passes through with_unicode_classes, is compiled on its own for
 * the rewriting passes, and is added to one RE2::Set that tests a text against all of them at
 * once. secret_patterns() and secret_pattern_set() hand out two parts of the same static object,
 * so their indexes agree. The log-file and key-name patterns each live in a static of their own. A
 * pattern that fails to compile ends the process.
 */
#include "local_node/secret_patterns.h"

#include "common/token_formats.h"

#include <array>
#include <cstdlib>
#include <memory>
#include <vector>

namespace ravo::local_node {

namespace {

// The body of a class of Unicode White_Space (25 code points). RE2's own `\s`
// is ASCII only: with it "Bearer" + U+00A0 + token would go unredacted.
constexpr std::string_view kWhiteSpaceClassBody =
    R"(\t\n\x0B\f\r \x{85}\x{A0}\x{1680}\x{2000}-\x{200A}\x{2028}\x{2029}\x{202F}\x{205F}\x{3000})";

// The key-name part shared by the four key-value passes.
constexpr std::string_view kKeyName =
    R"([A-Za-z0-9_.-]*(?:token|secret|password|passwd|pwd|api[_-]?key|access[_-]?key|private[_-]?key|client[_-]?key|key)[A-Za-z0-9_.-]*)";

// The Hub's node, user and agent token prefixes without their "_".
std::string product_prefix_words() {
  // Cuts the last character, because own_token_re writes the "_" itself, outside group 1. The
  // words enter the regex unescaped, so a prefix must hold no regex metacharacters.
  auto word = [](std::string_view prefix) {
    return std::string(prefix.substr(0, prefix.size() - 1));
  };
  return word(token_formats::kHubNodeTokenPrefix) + "|" + word(token_formats::kHubUserTokenPrefix) +
         "|" + word(token_formats::kHubAgentTokenPrefix);
}

// RE2 would log a bad pattern by itself; that is off because compile() and the set's constructor
// check for failure.
RE2::Options pattern_options() {
  RE2::Options options;
  options.set_log_errors(false);
  return options;
}

// The constant patterns always compile; a failure is a programming error
// that must not go unnoticed at first use.
std::unique_ptr<RE2> compile(const std::string& pattern) {
  auto re = std::make_unique<RE2>(pattern, pattern_options());
  if (!re->ok()) std::abort();
  return re;
}

// Filled by position in pattern_sources(), so the field order matters. `name` must view a string
// literal: the SecretPattern built from it keeps the view after this object is gone.
struct PatternSource {
  std::string_view name;
  std::string text;  // with `\s` as written; trailing `\b` already left out where checked
  bool leading_boundary;
  TrailingBoundary trailing;
  std::size_t walk_back_min_length;
  SecretRewrite rewrite;
};

// The order of the list is the order of the passes and of the set's indexes. The raw strings are
// split around the inserted text, so the ")" before `re"` closes the C++ literal, not a regex
// group. For " api_key=abc" unquoted_key_value_re yields group 1 " ", group 2 "api_key", group 3
// "=" and group 4 "abc".
std::vector<PatternSource> pattern_sources() {
  // The alternatives inside the key name are a non-capturing group, so inserting it does not shift
  // the group numbers that the SecretRewrite values rely on.
  const std::string key(kKeyName);
  const std::string product = product_prefix_words();
  return {
      {"own_token_re", R"re(\b()re" + product + R"re()_[A-Za-z0-9_-]+)re", true,
       TrailingBoundary::none, 0, SecretRewrite::keep_prefix_word},
      {"classic_access_token_re", R"re(\bghp_[A-Za-z0-9]{36})re", true,
       TrailingBoundary::after_word_run, 0, SecretRewrite::whole},
      {"fine_grained_access_token_re", R"re(\bgithub_pat_[A-Za-z0-9_]{20,})re", true,
       TrailingBoundary::after_word_run, 0, SecretRewrite::whole},
      // "xox" + kind letter + "-" is 5 bytes, then at least 20 more.
      {"chat_service_token_re", R"re(\bxox[abprs]-[A-Za-z0-9-]{20,})re", true,
       TrailingBoundary::walk_back, 25, SecretRewrite::whole},
      {"cloud_access_key_id_re", R"re(\b(?:AKIA|ASIA)[A-Z0-9]{16})re", true,
       TrailingBoundary::after_word_run, 0, SecretRewrite::whole},
      {"credential_url_re",
       R"re((?i)\b(?:postgres(?:ql)?|mysql|mariadb|mongodb(?:\+srv)?|redis|rediss|amqp|amqps)://[^\s:@/]+:[^@\s/]+@[^\s"'<>]+)re",
       true, TrailingBoundary::none, 0, SecretRewrite::whole},
      {"double_quoted_authorization_re",
       R"re((?i)(["']?authorization["']?\s*[:=]\s*)"(?:\\.|[^"\\\r\n])*")re", false,
       TrailingBoundary::none, 0, SecretRewrite::keep_group1_dquoted},
      {"single_quoted_authorization_re",
       R"re((?i)(["']?authorization["']?\s*[:=]\s*)'(?:\\.|[^'\\\r\n])*')re", false,
       TrailingBoundary::none, 0, SecretRewrite::keep_group1_squoted},
      {"authorization_value_re",
       R"re((?i)(\bauthorization\s*[:=]\s*)(?:(?:bearer|basic|token|digest)\s+)?([^\s,;}"']+))re",
       true, TrailingBoundary::none, 0, SecretRewrite::keep_group1_unless_group2_marker},
      {"bearer_token_re", R"re((?i)\b(bearer)\s+[A-Za-z0-9._~+/=-]+)re", true,
       TrailingBoundary::none, 0, SecretRewrite::keep_scheme_word},
      {"jwt_re", R"re(\beyJ[A-Za-z0-9_-]{8,}\.[A-Za-z0-9_-]{8,}\.[A-Za-z0-9_-]{8,})re", true,
       TrailingBoundary::none, 0, SecretRewrite::whole},
      {"model_api_key_re", R"re(\b(?:sk-(?:ant-)?|xai-|gsk_)[A-Za-z0-9_-]{16,})re", true,
       TrailingBoundary::none, 0, SecretRewrite::whole},
      {"cloud_api_key_re", R"re(\bAIza[0-9A-Za-z_-]{30,})re", true, TrailingBoundary::none, 0,
       SecretRewrite::whole},
      {"double_quoted_key_value_re",
       R"re((?i)("?)re" + key + R"re("?\s*[:=]\s*)"((?:\\.|[^"\\\r\n])*)")re", false,
       TrailingBoundary::none, 0, SecretRewrite::keep_key_dquoted_unless_empty_or_marker},
      {"single_quoted_key_value_re",
       R"re((?i)('?)re" + key + R"re('?\s*[:=]\s*)'((?:\\.|[^'\\\r\n])*)')re", false,
       TrailingBoundary::none, 0, SecretRewrite::keep_key_squoted_unless_empty_or_marker},
      {"unquoted_key_value_re",
       R"re((?i)(^|[^A-Za-z0-9_.-])()re" + key + R"re()(\s*[:=]\s*)([^\s,;}\])"']+))re", false,
       TrailingBoundary::none, 0, SecretRewrite::keep_key_unless_group4_marker},
      {"key_then_long_token_re",
       R"re((?i)(^|[^A-Za-z0-9_.-])()re" + key + R"re()(\s+)([A-Za-z0-9+/_=-]{20,}))re", false,
       TrailingBoundary::none, 0, SecretRewrite::keep_key_unless_group4_marker},
  };
}

// `patterns` holds raw pointers into `regexes`. They stay valid while the vectors grow because
// each RE2 sits in its own heap allocation.
struct CompiledSecretPatterns {
  std::vector<std::unique_ptr<RE2>> regexes;
  std::vector<SecretPattern> patterns;
  std::unique_ptr<RE2::Set> set;

  CompiledSecretPatterns() {
    RE2::Options set_options = pattern_options();
    // One set holds the automaton of all the patterns together, so it gets 64 MiB (64 << 20)
    // instead of RE2's smaller default.
    set_options.set_max_mem(64 << 20);
    set = std::make_unique<RE2::Set>(set_options, RE2::UNANCHORED);
    for (const PatternSource& source : pattern_sources()) {
      // None of these texts contains `\d`; they spell digits as 0-9, so the digit rewrite stays
      // off.
      const std::string text = with_unicode_classes(source.text, false);
      regexes.push_back(compile(text));
      patterns.push_back(SecretPattern{source.name, regexes.back().get(), source.leading_boundary,
                                       source.trailing, source.walk_back_min_length,
                                       source.rewrite});
      // Add returns the pattern's index, or -1 when it cannot be parsed. Adding in the same loop
      // as push_back makes set index i mean patterns[i].
      if (set->Add(text, nullptr) < 0) std::abort();
    }
    // A set can be matched only after Compile, and takes no further patterns then.
    if (!set->Compile()) std::abort();
  }
};

// A function-local static is initialised once even when several threads arrive together; the
// others wait for it.
const CompiledSecretPatterns& compiled() {
  static const CompiledSecretPatterns instance;
  return instance;
}

}  // namespace

// Copies the pattern while tracking whether it is inside a bracket expression. `\s+` becomes
// `[...]+`, while `[^\s:]` becomes `[^...:]`, with the class body put in without brackets of its
// own.
std::string with_unicode_classes(std::string_view pattern, bool unicode_digits) {
  std::string out;
  out.reserve(pattern.size() + 64);
  bool in_class = false;
  for (std::size_t i = 0; i < pattern.size(); ++i) {
    const char c = pattern[i];
    if (c == '\\' && i + 1 < pattern.size()) {
      // Taking both characters of an escape together keeps `\]` from closing a class and `\[` from
      // opening one. In `\\s` the pair is an escaped backslash and the "s" stays a plain letter.
      const char next = pattern[++i];
      if (next == 's') {
        if (in_class) {
          out += kWhiteSpaceClassBody;
        } else {
          out += '[';
          out += kWhiteSpaceClassBody;
          out += ']';
        }
      } else if (next == 'd' && unicode_digits) {
        // `\p{Nd}` is valid both inside and outside brackets, so in_class does not matter here.
        out += R"(\p{Nd})";
      } else {
        out += c;
        out += next;
      }
      continue;
    }
    if (in_class) {
      if (c == ']') in_class = false;
    } else if (c == '[') {
      in_class = true;
      out += c;
      // A "]" first in the class (after an optional "^") is a literal.
      if (i + 1 < pattern.size() && pattern[i + 1] == '^') out += pattern[++i];
      // Copied here so that the check for "]" above does not end the class one character too
      // early.
      if (i + 1 < pattern.size() && pattern[i + 1] == ']') out += pattern[++i];
      continue;
    }
    out += c;
  }
  return out;
}

std::span<const SecretPattern> secret_patterns() { return compiled().patterns; }

const RE2::Set& secret_pattern_set() { return *compiled().set; }

// Anchored at the start only, so the message may follow the header. "[12:34:56] [INFO ]" matches
// too, as white space may pad the level. The digit groups can hold non-ASCII digits of several
// bytes each.
const RE2& log_line_header_re() {
  static const std::unique_ptr<RE2> re = compile(with_unicode_classes(
      R"re(^\[(\d{2}):(\d{2}):(\d{2})\] \[(DEBUG|INFO|WARN|ERROR)\s*\])re", true));
  return *re;
}

// Checks the shape, not the calendar: "2024-99-99.log" matches as well.
const RE2& daily_log_file_re() {
  static const std::unique_ptr<RE2> re =
      compile(with_unicode_classes(R"(^(\d{4})-(\d{2})-(\d{2})\.log$)", true));
  return *re;
}

const RE2& start_log_file_re() {
  static const std::unique_ptr<RE2> re = compile(R"(^start-.*\.log$)");
  return *re;
}

// Has no anchors, so a name such as "monkey" counts as sensitive because it contains "key".
const RE2& sensitive_key_name_re() {
  static const std::unique_ptr<RE2> re = compile(R"((?i)token|key|secret|password|passwd|pwd)");
  return *re;
}

}  // namespace ravo::local_node
