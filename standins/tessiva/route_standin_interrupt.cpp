// Test-only (TESSIVA_STANDIN_TEST_API=1): how the stand-in answers an
// interrupt sent through `send_message` with `control`, so one Hub can play
// each answer a real one gives. "noack" (the default) accepts the control
// without saying whether the turn stopped, "ack" says it stopped, "refuse"
// accepts nothing.
#include "context_state.h"
#include "mcp_send_message.h"
#include "route_helpers.h"
#include "routes.h"

#include <atomic>

namespace tessiva {

namespace {

struct InterruptState {
  std::atomic<InterruptAnswer> answer{InterruptAnswer::NoAck};
};

}  // namespace

InterruptAnswer standin_interrupt_answer(const HubContext& ctx) {
  return context_state<InterruptState>(ctx).answer.load();
}

void add_standin_interrupt_routes(httplib::Server& http, HubContext& ctx) {
  if (!ctx.settings.knobs.test_api) return;
  http.Post("/api/standin/interrupt", [&ctx](const httplib::Request& req, httplib::Response& res) {
    if (!authenticate_user(ctx, req, res)) return;
    auto body = read_json_body(req, res);
    if (!body) return;
    auto mode = string_field(*body, "mode");
    if (!mode) return reply_error(res, 400, mode.error());
    auto& answer = context_state<InterruptState>(ctx).answer;
    if (*mode == "noack")
      answer = InterruptAnswer::NoAck;
    else if (*mode == "ack")
      answer = InterruptAnswer::Ack;
    else if (*mode == "refuse")
      answer = InterruptAnswer::Refuse;
    else
      return reply_error(res, 400, "mode must be noack, ack or refuse");
    reply_ok(res, Json{{"mode", *mode}});
  });
}

}  // namespace tessiva
