#include "local_node/redact_secrets.h"

#include "local_node/secret_patterns.h"

#include <gtest/gtest.h>

#include <time.h>

#include <string>
#include <vector>

namespace ravo::local_node {
namespace {

std::string redact(const std::string& text, const std::vector<std::string>& known = {}) {
  return redact_secrets(text, known);
}

std::string repeat(std::string_view unit, std::size_t n) {
  std::string out;
  out.reserve(unit.size() * n);
  for (std::size_t i = 0; i < n; ++i) out.append(unit);
  return out;
}

const std::string k36 = repeat("a1B2", 9);        // 36 alphanumerics
const std::string k16upper = "ABCDEFGHIJ012345";  // 16 of [A-Z0-9]

struct Row {
  const char* name;
  std::string input;
  std::string expected;
};

// Each secret pattern with a hit, a near miss and an already-redacted form.
TEST(RedactSecrets, SecretPatternTable) {
  const std::vector<Row> rows = {
      // own_token_re: product tokens keep their prefix word.
      {"ntsv token", "tok ntsv_abcDEF-123_x end", "tok ntsv_[REDACTED] end"},
      {"utsv token", "utsv_Zz9", "utsv_[REDACTED]"},
      {"atsv token in parentheses", "(atsv_q)", "(atsv_[REDACTED])"},
      {"ntsv glued to a word", "xntsv_abc", "xntsv_abc"},
      {"ntsv without a body", "ntsv_ alone", "ntsv_ alone"},
      {"ntsv token marker", "ntsv_[REDACTED]", "ntsv_[REDACTED]"},
      // classic_access_token_re: classic code-host tokens, exactly 36 characters.
      {"ghp token", "key ghp_" + k36 + " end", "key [REDACTED] end"},
      {"ghp token of 35", "ghp_" + k36.substr(1), "ghp_" + k36.substr(1)},
      {"ghp token of 37", "ghp_" + k36 + "x", "ghp_" + k36 + "x"},
      {"ghp token marker", "[REDACTED] ghp_", "[REDACTED] ghp_"},
      // fine_grained_access_token_re: fine-grained tokens, 20 or more.
      {"github_pat token", "github_pat_" + std::string(22, 'A') + "_b9", "[REDACTED]"},
      {"github_pat token of 19", "github_pat_" + std::string(19, 'A'),
       "github_pat_" + std::string(19, 'A')},
      // chat_service_token_re: chat tokens, 20 or more, ending on a boundary.
      {"xoxb token", "xoxb-" + std::string(24, '1') + " ok", "[REDACTED] ok"},
      {"xoxp token with dashes", "xoxp-12-34-" + std::string(20, 'z'), "[REDACTED]"},
      {"xoxz unknown kind", "xoxz-" + std::string(24, '1'), "xoxz-" + std::string(24, '1')},
      {"xoxa token of 19", "xoxa-" + std::string(19, 'q'), "xoxa-" + std::string(19, 'q')},
      // cloud_access_key_id_re: cloud access key ids.
      {"AKIA key id", "id=AKIA" + k16upper + ";", "id=[REDACTED];"},
      {"ASIA temporary key id", "ASIA" + k16upper, "[REDACTED]"},
      {"AKIA key id in lower case", "AKIA" + std::string("abcdefghij012345"),
       "AKIA" + std::string("abcdefghij012345")},
      {"AKIA key id glued to a letter", "AKIA" + k16upper + "X", "AKIA" + k16upper + "X"},
      // credential_url_re: database URLs with a password vanish whole.
      {"postgres URL with a password", "db postgres://u:p4ss@db.host:5432/app?x=1 next",
       "db [REDACTED] next"},
      {"mongodb+srv URL in upper case", "MONGODB+SRV://a:b@c/d", "[REDACTED]"},
      {"postgres URL without a password", "postgres://user@db/app", "postgres://user@db/app"},
      {"http URL with a password", "http://u:p@h/", "http://u:p@h/"},
      // double_ and single_quoted_authorization_re: quoted authorization values.
      {"double-quoted authorization", R"({"Authorization": "Basic dXNlcg=="})",
       R"({"Authorization": "[REDACTED]"})"},
      {"double-quoted authorization with an escape", R"(authorization="a\"b")",
       R"(authorization="[REDACTED]")"},
      {"single-quoted authorization", "authorization: 'tok en'", "authorization: '[REDACTED]'"},
      {"double-quoted authorization marker", R"("authorization": "[REDACTED]")",
       R"("authorization": "[REDACTED]")"},
      // authorization_value_re: unquoted authorization values drop the scheme word.
      {"authorization with a scheme word", "Authorization: Bearer abcdefghijklmnop",
       "Authorization: [REDACTED]"},
      {"authorization without a scheme word", "authorization=xyz;next",
       "authorization=[REDACTED];next"},
      {"authorization glued to a word", "preauthorization: x", "preauthorization: x"},
      {"authorization marker", "Authorization: [REDACTED]", "Authorization: [REDACTED]"},
      // bearer_token_re: bearer credentials keep the word as written.
      {"bearer token", "use bEaReR abc.def-1", "use bEaReR [REDACTED]"},
      {"bearer without a space", "bearerabc", "bearerabc"},
      {"bearer token marker", "Bearer [REDACTED]", "Bearer [REDACTED]"},
      // jwt_re: JSON web tokens.
      {"jwt", "jwt eyJhbGciOiJ.eyJzdWIiOiIx.c2lnbmF0dXJl!", "jwt [REDACTED]!"},
      {"jwt with a short header", "eyJabc.defghijkl.mnopqrstu", "eyJabc.defghijkl.mnopqrstu"},
      // model_api_key_re: model provider keys, in prefix order.
      {"sk- key", "sk-" + std::string(16, 'k'), "[REDACTED]"},
      {"sk-ant- key", "sk-ant-" + std::string(16, 'k'), "[REDACTED]"},
      {"xai- key", "xai-" + std::string(16, 'k'), "[REDACTED]"},
      {"gsk_ key", "gsk_" + std::string(16, 'k'), "[REDACTED]"},
      {"sk- key of 15", "sk-" + std::string(15, 'k'), "sk-" + std::string(15, 'k')},
      {"sk- key glued to a word", "task-" + std::string(16, 'k'), "task-" + std::string(16, 'k')},
      // cloud_api_key_re: web-services API keys.
      {"AIza key", "AIza" + std::string(30, 'S'), "[REDACTED]"},
      {"AIza key of 29", "AIza" + std::string(29, 'S'), "AIza" + std::string(29, 'S')},
      // double_ and single_quoted_key_value_re: quoted key-value pairs.
      {"double-quoted value", R"({"api_key": "s3cr3t"})", R"({"api_key": "[REDACTED]"})"},
      {"double-quoted empty value", R"({"password": ""})", R"({"password": ""})"},
      {"double-quoted value marker", R"({"token": "[REDACTED]"})", R"({"token": "[REDACTED]"})"},
      {"single-quoted value", "secret='abc def'", "secret='[REDACTED]'"},
      {"single-quoted empty value", "secret=''", "secret=''"},
      // unquoted_key_value_re: unquoted key-value pairs.
      {"unquoted value", "password=hunter2 rest", "password=[REDACTED] rest"},
      {"two unquoted values", "token=abc,key=def", "token=[REDACTED],key=[REDACTED]"},
      {"unquoted value of a prefixed key", "DB_PASSWD: x1", "DB_PASSWD: [REDACTED]"},
      {"unquoted value marker", "password=[REDACTED]", "password=[REDACTED]"},
      {"unquoted ntsv token marker", "token=ntsv_[REDACTED]", "token=ntsv_[REDACTED]"},
      {"unquoted value without a key word", "user=alice", "user=alice"},
      // key_then_long_token_re: key name, blanks, long token.
      {"key word then 20", "token " + std::string(20, 'T'), "token [REDACTED]"},
      {"key word then 19", "token " + std::string(19, 'T'), "token " + std::string(19, 'T')},
      {"key word then a marker", "key [REDACTED]", "key [REDACTED]"},
  };
  for (const Row& row : rows) {
    EXPECT_EQ(redact(row.input), row.expected) << row.name << ": " << row.input;
    EXPECT_EQ(redact_secrets_sequential(row.input, {}), row.expected) << "sequential " << row.name;
  }
}

// The Unicode meanings of `\b` and `\s` that RE2 alone does not give.
TEST(RedactSecrets, UnicodeBoundariesAndWhiteSpace) {
  const std::vector<Row> rows = {
      {"letter before", "令牌ghp_" + k36, "令牌ghp_" + k36},
      {"letter after", "ghp_" + k36 + "中", "ghp_" + k36 + "中"},
      {"punctuation around", "「ghp_" + k36 + "」", "「[REDACTED]」"},
      {"walk back to dash", "xoxb-" + std::string(19, 'a') + "-中", "[REDACTED]中"},
      {"accented letter before",
       "café"
       "AKIA" +
           k16upper,
       "café"
       "AKIA" +
           k16upper},
      {"no-break space", "Bearer\u00A0abcdef", "Bearer [REDACTED]"},
      {"ideographic space", "token\u3000" + std::string(20, 'x'), "token\u3000[REDACTED]"},
      {"kelvin sign folds", "api_\u212Aey=s3cr3tvalue", "api_\u212Aey=[REDACTED]"},
      {"mark before", "e\u0301ntsv_abc", "e\u0301ntsv_abc"},
  };
  for (const Row& row : rows) {
    EXPECT_EQ(redact(row.input), row.expected) << row.name;
    EXPECT_EQ(redact_secrets_sequential(row.input, {}), row.expected) << "sequential " << row.name;
  }
}

TEST(RedactSecrets, PassOrderDecidesOverlaps) {
  // The code-host token goes first; authorization_value_re then sees a marker
  // and bearer_token_re finds no credential characters after the scheme word.
  EXPECT_EQ(redact("Authorization: Bearer ghp_" + k36), "Authorization: Bearer [REDACTED]");
  // A bearer token is consumed with its word before the JWT pass sees it.
  EXPECT_EQ(redact("Bearer eyJhbGciOiJ.eyJzdWIiOiIx.c2lnbmF0dXJl"), "Bearer [REDACTED]");
}

TEST(RedactSecrets, KnownValues) {
  EXPECT_EQ(redact("a SECRET1 b SECRET1", {"SECRET1"}), "a [REDACTED] b [REDACTED]");
  // Longest first, as the caller orders them: the longer one goes whole.
  EXPECT_EQ(redact("x abcdef123 y", {"abcdef123", "abcdef"}), "x [REDACTED] y");
  EXPECT_EQ(redact("nothing here", {"absent-value"}), "nothing here");
  EXPECT_EQ(redact("", {}), "");
}

TEST(RedactSecrets, CutsAtFourThousandCharacters) {
  // EXPECT_TRUE: a failure must not print 12 KB of text.
  const std::string exact(4000, 'a');
  EXPECT_TRUE(redact(exact) == exact);

  const std::string over = redact(std::string(4001, 'a'));
  EXPECT_TRUE(over == std::string(4000, 'a') + " …(截断)");
  EXPECT_EQ(over.size(), 4012u);

  const std::string wide = repeat("中", 4000);
  EXPECT_TRUE(redact(wide) == wide);
  EXPECT_TRUE(redact(wide + "中") == wide + " …(截断)");

  // The cut comes after every pass: a secret beyond the limit is redacted
  // before the text is shortened, not split by it.
  const std::string tail = std::string(3975, 'a') + " password=hunter2hunter2";
  EXPECT_TRUE(redact(tail) == std::string(3975, 'a') + " password=[REDACTED]");
}

TEST(RedactSecrets, IdempotentOnUncutOutputWithoutScheme) {
  const std::vector<std::string> inputs = {
      "Authorization: Bearer abcdefghijklmnop",
      "tok ntsv_abc token=abc,key=def secret='x' \"pwd\": \"y\"",
      "xoxb-" + std::string(19, 'a') + "-中",
      "password [REDACTED] key=ntsv_[REDACTED]",
  };
  for (const auto& input : inputs) {
    const std::string once = redact(input);
    EXPECT_EQ(redact(once), once) << input;
  }
}

TEST(RedactSecrets, MarkerForms) {
  for (const char* marker :
       {"[REDACTED]", "[REDACTED", "ntsv_[REDACTED]", "ntsv_[REDACTED", "utsv_[REDACTED]",
        "utsv_[REDACTED", "atsv_[REDACTED]", "atsv_[REDACTED"}) {
    EXPECT_TRUE(is_redaction_marker(marker)) << marker;
  }
  for (const char* other : {"", "[redacted]", "REDACTED]", "[REDACTED]]", " [REDACTED]",
                            "ktsv_[REDACTED]", "ntsv[REDACTED]", "ntsv_"}) {
    EXPECT_FALSE(is_redaction_marker(other)) << other;
  }
}

TEST(RedactSecrets, ReplaceMatchesRedacted) {
  const RE2 digits(R"(\d+)");
  EXPECT_EQ(replace_matches_redacted(digits, "a1b22c"), "a[REDACTED]b[REDACTED]c");
  EXPECT_EQ(replace_matches_redacted(digits, "none"), "none");
}

// A long line must stay linear: RE2 has no backtracking, and the match loop
// resumes after each match. Each shape is one line: a head, a repeated body
// and a tail. The same bytes are redacted once as one 1 MiB line and once as
// 64 lines of 16 KiB: linear work takes about as long for both, quadratic
// work 64 times as long for the one line. Both are measured in this thread's
// CPU time, which other processes on a busy machine do not add to.
TEST(RedactSecrets, LongLinesAreLinear) {
  struct Shape {
    const char* name;
    std::string head, unit, tail;
  };
  const std::vector<Shape> shapes = {
      {"base64url value", R"({"data":")", "QUJD-_x9", R"("})"},
      {"keykey", "", "key", ""},
      {"unterminated token string", R"("token":")", R"(a\")", ""},
      {"one bearer token", "Authorization: Bearer ", "abcd", ""},
      {"dense pairs", "", "token=abc key=def ", ""},
      {"walk-back chat tokens", "中", "xoxb-", "中"},
      {"prose", "", "中文日志内容，没有秘密。", ""},
      {"sk runs", "", "sk-", ""},
  };
  const auto build = [](const Shape& shape, std::size_t bytes) {
    std::string text = shape.head;
    while (text.size() + shape.tail.size() < bytes) text += shape.unit;
    return text + shape.tail;
  };
  const auto thread_seconds = [] {
    timespec now{};
    ::clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) * 1e-9;
  };
  // The least CPU time of three runs that redact `text` `times` times.
  const auto best_time = [&](const std::string& text, int times) {
    double best = 1e9;
    for (int run = 0; run < 3; ++run) {
      const double start = thread_seconds();
      for (int i = 0; i < times; ++i) EXPECT_FALSE(redact_secrets(text, {}).empty());
      best = std::min(best, thread_seconds() - start);
    }
    return best;
  };
  constexpr int kPieces = 64;
  for (const Shape& shape : shapes) {
    const double pieces = best_time(build(shape, 1024 * 1024 / kPieces), kPieces);
    const double whole = best_time(build(shape, 1024 * 1024), 1);
    // Linear: a ratio near 1; quadratic: near 64. The middle leaves room for
    // caches and clock steps in both directions.
    EXPECT_LT(whole, 8 * pieces) << shape.name << ": " << whole << " s for one line, " << pieces
                                 << " s for the same bytes in " << kPieces << " lines";
  }
}

TEST(SecretPatterns, LogAndKeyPatterns) {
  int h = 0, m = 0, s = 0;
  std::string level;
  EXPECT_TRUE(RE2::PartialMatch("[08:00:01] [INFO ] hi", log_line_header_re(), &h, &m, &s, &level));
  EXPECT_EQ(level, "INFO");
  EXPECT_TRUE(RE2::PartialMatch("[08:00:01] [WARN\u00A0]", log_line_header_re()));
  EXPECT_FALSE(RE2::PartialMatch("[8:00:01] [INFO]", log_line_header_re()));
  EXPECT_FALSE(RE2::PartialMatch("[08:00:01][INFO]", log_line_header_re()));
  EXPECT_FALSE(RE2::PartialMatch("[08:00:01] [info]", log_line_header_re()));
  EXPECT_FALSE(RE2::PartialMatch("x[08:00:01] [INFO]", log_line_header_re()));

  EXPECT_TRUE(RE2::PartialMatch("2024-01-31.log", daily_log_file_re()));
  EXPECT_FALSE(RE2::PartialMatch("2024-01-31.log\n", daily_log_file_re()));
  EXPECT_FALSE(RE2::PartialMatch("x2024-01-31.log", daily_log_file_re()));
  EXPECT_FALSE(RE2::PartialMatch("2024-1-31.log", daily_log_file_re()));
  EXPECT_TRUE(RE2::PartialMatch("start-anything.log", start_log_file_re()));
  EXPECT_FALSE(RE2::PartialMatch("start-a\n.log", start_log_file_re()));
  EXPECT_FALSE(RE2::PartialMatch("restart-a.log", start_log_file_re()));

  for (const char* key : {"apiKey", "db_password", "PWD", "hub_token", "monkey", "\u212Aey"}) {
    EXPECT_TRUE(RE2::PartialMatch(key, sensitive_key_name_re())) << key;
  }
  EXPECT_FALSE(RE2::PartialMatch("alias", sensitive_key_name_re()));
}

TEST(SecretPatterns, WhiteSpaceRewrite) {
  EXPECT_EQ(with_unicode_classes(R"(a\sb)", false).find(R"(\s)"), std::string::npos);
  EXPECT_EQ(with_unicode_classes(R"([^\s:])", false).substr(0, 4), R"([^\t)");
  EXPECT_EQ(with_unicode_classes(R"(\d\\s)", true), R"(\p{Nd}\\s)");
  EXPECT_EQ(with_unicode_classes(R"(\d)", false), R"(\d)");
}

}  // namespace
}  // namespace ravo::local_node
