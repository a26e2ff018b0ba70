/*
 * Checks the classification on hand-built failures, without any network. One test runs a table of
 * failures against the expected code, the other compares complete error texts, prefix and
 * redaction included. Both build their input through the same helper, so the display text is the
 * same throughout.
 */
#include "hub_http/http_failure.h"

#include <gtest/gtest.h>

namespace ravo::hub_http {
namespace {

using Kind = HttpFailureKind;

HttpFailure failure(Kind kind, std::vector<std::string> causes, bool timed_out = false,
                    bool connecting = false) {
  HttpFailure f;
  f.kind = kind;
  f.display = "request to https://u:p@hub/x?token=1 failed";
  f.causes = std::move(causes);
  f.timed_out = timed_out;
  f.while_connecting = connecting;
  return f;
}

TEST(ClassifyPooledFetchError, CodeRulesFirstMatchWins) {
  struct Case {
    const char* what;
    HttpFailure f;
    const char* code;
  };
  // Many rows satisfy several rules at once, and the expected code shows which one must win. The
  // first sets both flags and a cause, yet expects "invalid_request"; reordering the rules in
  // code_for breaks such rows.
  std::vector<Case> cases = {
      {"building beats timeout", failure(Kind::BuildingRequest, {"x"}, true, true),
       "invalid_request"},
      {"timeout marker beats connect", failure(Kind::SendingOrReceivingHead, {}, true, true),
       "timeout"},
      {"timed out in root cause", failure(Kind::ReadingBody, {"a", "operation Timed Out"}),
       "timeout"},
      {"timeout word only counts in the root", failure(Kind::ReadingBody, {"timeout", "eof"}),
       "body_read"},
      {"connect", failure(Kind::SendingOrReceivingHead, {"Connection refused"}, false, true),
       "connect"},
      {"body read", failure(Kind::ReadingBody, {"connection reset"}), "body_read"},
      {"closed while decoding", failure(Kind::DecodingBody, {"unexpected EOF in gzip stream"}),
       "body_read"},
      {"closed in head", failure(Kind::SendingOrReceivingHead, {"x", "GOAWAY received"}),
       "connection_closed"},
      {"closed needs a root", failure(Kind::SendingOrReceivingHead, {}), "request"},
      {"blank causes are no root", failure(Kind::SendingOrReceivingHead, {" ", "\t"}), "request"},
      {"decode", failure(Kind::DecodingBody, {"invalid gzip data: bad"}), "decode"},
      {"redirect", failure(Kind::FollowingRedirect, {"too many"}), "transport"},
      {"upgrade", failure(Kind::Upgrading, {}), "transport"},
      {"seventh cause ignored",
       failure(Kind::SendingOrReceivingHead, {"1", "2", "3", "4", "5", "6", "broken pipe"}),
       "request"},
  };
  for (const auto& c : cases) {
    // The row's description is printed on a mismatch, and EXPECT lets the remaining rows run.
    EXPECT_EQ(pooled_fetch_error_code(c.f), c.code) << c.what;
  }
}

TEST(ClassifyPooledFetchError, TextForms) {
  // Two causes, of which only the deeper may appear: "Couldn't connect" is absent from the
  // expected text.
  auto with_root = failure(Kind::SendingOrReceivingHead, {"Couldn't connect", "Connection refused"},
                           false, true);
  EXPECT_EQ(classify_pooled_fetch_error(kNotSentPrefix, with_root),
            "pooled_fetch/not_sent: [connect] request to https://hub/x failed: Connection refused");

  // Without causes the text ends after the display, with no dangling ": ".
  auto no_root = failure(Kind::SendingOrReceivingHead, {});
  EXPECT_EQ(classify_pooled_fetch_error(kMaybeSentPrefix, no_root),
            "pooled_fetch/maybe_sent: [request] request to https://hub/x failed");

  // The root cause already inside E is not repeated.
  auto contained = failure(Kind::SendingOrReceivingHead, {"hub/x failed"});
  EXPECT_EQ(classify_pooled_fetch_error(kMaybeSentPrefix, contained),
            "pooled_fetch/maybe_sent: [request] request to https://hub/x failed");

  // The root cause is redacted too.
  auto secret = failure(Kind::SendingOrReceivingHead, {"sent Authorization: Bearer utsv_x"});
  // The words before the credential survive, while the scheme and token together become one
  // "[REDACTED]".
  EXPECT_EQ(classify_pooled_fetch_error(kMaybeSentPrefix, secret),
            "pooled_fetch/maybe_sent: [request] request to https://hub/x failed: sent "
            "Authorization: [REDACTED]");
}

}  // namespace
}  // namespace ravo::hub_http
