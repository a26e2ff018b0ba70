// Commands given a 10 MB argument: an error text quotes at most an excerpt of
// it, so the answer stays small whatever the page sent.
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "app/app_handle.h"
#include "app/bindings_test_fixture.h"
#include "app/login_shell_test_fixture.h"
#include "common/executor.h"
#include "desktop/tray_model_state.h"
#include "hub_http/pooled_fetch_frame.h"
#include "platform/headless/headless_platform.h"
#include "profiles/profile_test_fixtures.h"

namespace ravo {
namespace {

// Each test gets a fresh instance of these members, so no case leaves state behind for another
// test. Within one test all commands share them.
class OversizedArgument : public ::testing::Test {
 protected:
  // Members are constructed in declaration order, not in the order written here, so app_ has to
  // stay declared after desktop_, tray_model_ and executor_, which it is built from. It is also
  // destroyed before them.
  OversizedArgument()
      : executor_(1, 4), app_(testing::headless_app_handle(desktop_, tray_model_, executor_)) {}

  // Takes the payload by value and moves it on, so that a 10 MB body isn't copied once more. The
  // limit of 60 seconds leaves room for parsing bodies of that size.
  Answer call(const std::string& command, Payload payload) {
    return testing::dispatch_for_one_answer(desktop_, app_, command, std::move(payload),
                                            std::chrono::seconds(60));
  }

  profiles::testing::ScopedDataRoot data_root_;
  ravo::testing::EmptyPathLoginShell login_shell_;
  platform::headless::HeadlessPlatform desktop_;
  desktop::TrayModelState tray_model_;
  Executor executor_;
  AppHandle app_;
};

nlohmann::ordered_json fetch_request(const std::string& url) {
  return {{"url", url}, {"method", "GET"}, {"headers", nlohmann::ordered_json::array()}};
}

TEST_F(OversizedArgument, ErrorTextsQuoteAnExcerpt) {
  // 10,485,760 equal bytes: an uncut quote overshoots the limit below by far, and a prefix can end
  // in "xxx" wherever the excerpt happens to be cut.
  const std::string big(10 * 1024 * 1024, 'x');
  const std::string long_url = "http://127.0.0.1:9/" + big;
  struct Case {
    std::string command;
    nlohmann::ordered_json payload;  // a string: the raw body of a bytes payload
    // Ends a few characters into the excerpt, which shows that the quote starts at the value's
    // beginning.
    std::string prefix;
  };
  // The third case keeps the URL short and puts the length, 300 × 1024 characters, in a header's
  // name. The line feed in that header's value is what makes the request fail, and the name is
  // what the error quotes.
  const std::vector<Case> cases = {
      {"pooled_fetch",
       {{"request", fetch_request(long_url)}},
       "pooled_fetch/not_sent: [invalid_request] request to http://127.0.0.1:9/xxx"},
      {"pooled_fetch_bin", hub_http::encode_pooled_fetch_frame(fetch_request(long_url).dump(), ""),
       "pooled_fetch/not_sent: [invalid_request] request to http://127.0.0.1:9/xxx"},
      {"pooled_fetch",
       {{"request",
         {{"url", "http://127.0.0.1:9/"},
          {"method", "GET"},
          {"headers", nlohmann::ordered_json::array({nlohmann::ordered_json::array(
                          {"X-" + big.substr(0, 300 * 1024), "a\nb"})})}}}},
       "pooled_fetch/not_sent: [invalid_request] request to http://127.0.0.1:9/ could not be "
       "built: "
       "invalid value for header `X-xxx"},
      {"local_daemon_install_for_hub",
       {{"serverUrl", "http://127.0.0.1:9/" + big}, {"token", "t"}},
       R"("{\"ok\":false,\"nodeId\":null,\"steps\":[],\"error\":\"request to http://127.0.0.1:9/xxx)"},
      {"read_node_log",
       {{"req", {{"op", big}}}},
       "invalid args `req` for command `read_node_log`: unknown variant `xxx"},
      {"local_ipc_command",
       {{"req", {{"op", big}}}},
       "invalid args `req` for command `local_ipc_command`: unknown variant `xxx"},
      {"read_local_node_resource",
       {{"req", {{"op", big}}}},
       "invalid args `req` for command `read_local_node_resource`: unknown variant `xxx"},
      {"tray_update",
       {{"total", big}, {"items", nlohmann::ordered_json::array()}},
       "invalid args `total` for command `tray_update`: invalid type: string \"xxx"},
  };
  for (const Case& c : cases) {
    // A string goes out unparsed as the body; every other payload is written as JSON text and
    // parsed again, as a page's message would be.
    Payload payload = c.payload.is_string() ? Payload::bytes(c.payload.get<std::string>())
                                            : Payload::parse_json(c.payload.dump()).release_value();
    const Answer answer = call(c.command, std::move(payload));
    // The text comes from whichever side the answer has, so a failure reported inside a successful
    // body is held to the same limit.
    const std::string text = answer.ok() ? answer.body() : answer.error_text();
    // The excerpt (200 characters and "…") and the rest of the text.
    EXPECT_LT(text.size(), c.prefix.size() + 400) << c.command;
    // A failure prints at most 400 bytes of the answer, or a broken limit would flood the log with
    // the whole argument.
    EXPECT_TRUE(text.starts_with(c.prefix)) << c.command << ": " << text.substr(0, 400);
  }
}

}  // namespace
}  // namespace ravo
