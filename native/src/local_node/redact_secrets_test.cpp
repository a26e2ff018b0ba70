#include "local_node/redact_secrets.h"

#include "local_node/secret_patterns.h"

#include <gtest/gtest.h>

#include <time.h>

#include <string>
#include <vector>

namespace ravo::local_logs {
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

const std::string k36 = repeat("a1B2", 9);             // 36 alphanumerics
const std::string k16upper = "ABCDEFGHIJ012345";       // 16 of [A-Z0-9]

struct Row {
  const char* pass;
  std::string input;
  std::string expected;
};

// Each secret pattern with a hit, a near miss and an already-redacted form.
// Pass numbers count the known values as pass 1.
TEST(RedactSecrets, SecretPatternTable) {
  const std::vector<Row> rows = {
      // 2: product tokens keep their prefix word.
      {"2 hit", "tok ntsv_abcDEF-123_x end", "tok ntsv_[REDACTED] end"},
      {"2 hit user", "utsv_Zz9", "utsv_[REDACTED]"},
      {"2 hit agent", "(atsv_q)", "(atsv_[REDACTED])"},
      {"2 miss glued", "xntsv_abc", "xntsv_abc"},
      {"2 miss no body", "ntsv_ alone", "ntsv_ alone"},
      {"2 marker", "ntsv_[REDACTED]", "ntsv_[REDACTED]"},
      // 3: classic code-host tokens, exactly 36 characters.
      {"3 hit", "key ghp_" + k36 + " end", "key [REDACTED] end"},
      {"3 miss 35", "ghp_" + k36.substr(1), "ghp_" + k36.substr(1)},
      {"3 miss 37", "ghp_" + k36 + "x", "ghp_" + k36 + "x"},
      {"3 marker", "[REDACTED] ghp_", "[REDACTED] ghp_"},
      // 4: fine-grained tokens, 20 or more.
      {"4 hit", "github_pat_" + std::string(22, 'A') + "_b9", "[REDACTED]"},
      {"4 miss 19", "github_pat_" + std::string(19, 'A'), "github_pat_" + std::string(19, 'A')},
      // 5: chat tokens, 20 or more, ending on a boundary.
      {"5 hit", "xoxb-" + std::string(24, '1') + " ok", "[REDACTED] ok"},
      {"5 hit dashes", "xoxp-12-34-" + std::string(20, 'z'), "[REDACTED]"},
      {"5 miss kind", "xoxz-" + std::string(24, '1'), "xoxz-" + std::string(24, '1')},
      {"5 miss 19", "xoxa-" + std::string(19, 'q'), "xoxa-" + std::string(19, 'q')},
      // 6: cloud access key ids.
      {"6 hit", "id=AKIA" + k16upper + ";", "id=[REDACTED];"},
      {"6 hit temporary", "ASIA" + k16upper, "[REDACTED]"},
      {"6 miss lower", "AKIA" + std::string("abcdefghij012345"), "AKIA" + std::string("abcdefghij012345")},
      {"6 miss glued", "AKIA" + k16upper + "X", "AKIA" + k16upper + "X"},
      // 7: database URLs with a password vanish whole.
      {"7 hit", "db postgres://u:p4ss@db.host:5432/app?x=1 next", "db [REDACTED] next"},
      {"7 hit srv case", "MONGODB+SRV://a:b@c/d", "[REDACTED]"},
      {"7 miss no password", "postgres://user@db/app", "postgres://user@db/app"},
      {"7 miss scheme", "http://u:p@h/", "http://u:p@h/"},
      // 8 and 9: quoted authorization values.
      {"8 hit", R"({"Authorization": "Basic dXNlcg=="})", R"({"Authorization": "[REDACTED]"})"},
      {"8 hit escaped", R"(authorization="a\"b")", R"(authorization="[REDACTED]")"},
      {"9 hit", "authorization: 'tok en'", "authorization: '[REDACTED]'"},
      {"8 marker", R"("authorization": "[REDACTED]")", R"("authorization": "[REDACTED]")"},
      // 10: unquoted authorization values drop the scheme word.
      {"10 hit scheme", "Authorization: Bearer abcdefghijklmnop", "Authorization: [REDACTED]"},
      {"10 hit plain", "authorization=xyz;next", "authorization=[REDACTED];next"},
      {"10 miss glued", "preauthorization: x", "preauthorization: x"},
      {"10 marker", "Authorization: [REDACTED]", "Authorization: [REDACTED]"},
      // 11: bearer credentials keep the word as written.
      {"11 hit", "use bEaReR abc.def-1", "use bEaReR [REDACTED]"},
      {"11 miss no space", "bearerabc", "bearerabc"},
      {"11 marker", "Bearer [REDACTED]", "Bearer [REDACTED]"},
      // 12: JSON web tokens.
      {"12 hit", "jwt eyJhbGciOiJ.eyJzdWIiOiIx.c2lnbmF0dXJl!", "jwt [REDACTED]!"},
      {"12 miss short", "eyJabc.defghijkl.mnopqrstu", "eyJabc.defghijkl.mnopqrstu"},
      // 13: model provider keys, in prefix order.
      {"13 hit sk", "sk-" + std::string(16, 'k'), "[REDACTED]"},
      {"13 hit ant", "sk-ant-" + std::string(16, 'k'), "[REDACTED]"},
      {"13 hit xai", "xai-" + std::string(16, 'k'), "[REDACTED]"},
      {"13 hit gsk", "gsk_" + std::string(16, 'k'), "[REDACTED]"},
      {"13 miss 15", "sk-" + std::string(15, 'k'), "sk-" + std::string(15, 'k')},
      {"13 miss glued", "task-" + std::string(16, 'k'), "task-" + std::string(16, 'k')},
      // 14: web-services API keys.
      {"14 hit", "AIza" + std::string(30, 'S'), "[REDACTED]"},
      {"14 miss 29", "AIza" + std::string(29, 'S'), "AIza" + std::string(29, 'S')},
      // 15 and 16: quoted key-value pairs.
      {"15 hit", R"({"api_key": "s3cr3t"})", R"({"api_key": "[REDACTED]"})"},
      {"15 empty", R"({"password": ""})", R"({"password": ""})"},
      {"15 marker", R"({"token": "[REDACTED]"})", R"({"token": "[REDACTED]"})"},
      {"16 hit", "secret='abc def'", "secret='[REDACTED]'"},
      {"16 empty", "secret=''", "secret=''"},
      // 17: unquoted key-value pairs.
      {"17 hit", "password=hunter2 rest", "password=[REDACTED] rest"},
      {"17 hit both", "token=abc,key=def", "token=[REDACTED],key=[REDACTED]"},
      {"17 hit start", "DB_PASSWD: x1", "DB_PASSWD: [REDACTED]"},
      {"17 marker", "password=[REDACTED]", "password=[REDACTED]"},
      {"17 marker prefix", "token=ntsv_[REDACTED]", "token=ntsv_[REDACTED]"},
      {"17 miss no key", "user=alice", "user=alice"},
      // 18: key name, blanks, long token.
      {"18 hit 20", "token " + std::string(20, 'T'), "token [REDACTED]"},
      {"18 miss 19", "token " + std::string(19, 'T'), "token " + std::string(19, 'T')},
      {"18 marker", "key [REDACTED]", "key [REDACTED]"},
  };
  for (const Row& row : rows) {
    EXPECT_EQ(redact(row.input), row.expected) << "pass " << row.pass << ": " << row.input;
    EXPECT_EQ(redact_secrets_sequential(row.input, {}), row.expected) << "sequential " << row.pass;
  }
}

// The Unicode meanings of `\b` and `\s` that RE2 alone does not give.
TEST(RedactSecrets, UnicodeBoundariesAndWhiteSpace) {
  const std::vector<Row> rows = {
      {"letter before", "令牌ghp_" + k36, "令牌ghp_" + k36},
      {"letter after", "ghp_" + k36 + "中", "ghp_" + k36 + "中"},
      {"punctuation around", "「ghp_" + k36 + "」", "「[REDACTED]」"},
      {"walk back to dash", "xoxb-" + std::string(19, 'a') + "-中", "[REDACTED]中"},
      {"accented letter before", "café" "AKIA" + k16upper, "café" "AKIA" + k16upper},
      {"no-break space", "Bearer\u00A0abcdef", "Bearer [REDACTED]"},
      {"ideographic space", "token\u3000" + std::string(20, 'x'), "token\u3000[REDACTED]"},
      {"kelvin sign folds", "api_\u212Aey=s3cr3tvalue", "api_\u212Aey=[REDACTED]"},
      {"mark before", "e\u0301ntsv_abc", "e\u0301ntsv_abc"},
  };
  for (const Row& row : rows) {
    EXPECT_EQ(redact(row.input), row.expected) << row.pass;
    EXPECT_EQ(redact_secrets_sequential(row.input, {}), row.expected) << "sequential " << row.pass;
  }
}

TEST(RedactSecrets, PassOrderDecidesOverlaps) {
  // The code-host token goes first; pass 10 then sees a marker and pass 11
  // finds no credential characters after the scheme word.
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
  for (const char* marker : {"[REDACTED]", "[REDACTED", "ntsv_[REDACTED]", "ntsv_[REDACTED",
                             "utsv_[REDACTED]", "utsv_[REDACTED", "atsv_[REDACTED]",
                             "atsv_[REDACTED"}) {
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
}  // namespace ravo::local_logs
