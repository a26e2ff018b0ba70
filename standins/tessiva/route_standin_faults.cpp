// Test-only routes and hooks behind TESSIVA_STANDIN_TEST_API=1: fault rules
// (a status, a body, a delay before the headers or inside the body, or a
// reply that breaks off after its headers) and the request log.
#include "route_helpers.h"
#include "routes.h"

#include "common/sha256.h"

#include <thread>

namespace tessiva {

namespace {

thread_local std::optional<std::size_t> logged_request;
// The Hub whose request this thread is serving, while body rules may still
// apply to it (between the pre-routing hook and the reply).
thread_local HubContext* body_rules_ctx = nullptr;

// Faults never open what the route keeps closed: only the sign-in routes and
// /health are faulted without a valid token.
bool route_would_accept(HubContext& ctx, const httplib::Request& req) {
  if (req.path == "/health" || req.path == "/api/auth/login" || req.path == "/api/auth/register")
    return true;
  auto token = bearer_token(req);
  if (!token) return false;
  auto found = ctx.store.load()->authenticate(*token);
  return found && *found;
}

void reply_with_rule(HubContext& ctx, const FaultRule* rule, httplib::Response& res) {
  for (int64_t waited = 0; waited < rule->delay_ms && !ctx.stopping.load(); waited += 20) {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  res.status = rule->status;
  for (const auto& [name, value] : rule->headers) res.set_header(name, value);
  if (rule->drop_after_headers) {
    // Headers go out, then the body ends before its first byte.
    res.set_chunked_content_provider(rule->content_type,
                                     [](size_t, httplib::DataSink&) { return false; });
    return;
  }
  std::string body = rule->body_text.value_or(R"({"ok":false,"error":"standin_fault"})");
  if (rule->body_delay_ms > 0) {
    // Headers and the body's first byte go out now, the rest only later: a
    // reply that has started but is not complete.
    res.set_chunked_content_provider(
        rule->content_type, [&ctx, body = std::move(body), wait_ms = rule->body_delay_ms,
                             started = false](size_t, httplib::DataSink& sink) mutable {
          if (!started) {
            started = true;
            return body.empty() || sink.write(body.data(), 1);
          }
          for (int64_t waited = 0; waited < wait_ms; waited += 20) {
            if (ctx.stopping.load() || !sink.is_writable()) return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
          }
          if (body.size() > 1 && !sink.write(body.data() + 1, body.size() - 1)) return false;
          sink.done();
          return true;
        });
    return;
  }
  res.set_content(body, rule->content_type);
}

}  // namespace

bool apply_standin_fault(HubContext& ctx, const httplib::Request& req, httplib::Response& res) {
  logged_request.reset();
  body_rules_ctx = nullptr;
  if (!ctx.settings.knobs.test_api) return false;
  if (req.path.rfind("/api/standin/", 0) == 0) return false;
  logged_request = ctx.faults.note_request(req, now_ms());
  if (!ctx.ready() || !route_would_accept(ctx, req)) return false;
  body_rules_ctx = &ctx;
  auto rule = ctx.faults.take(req);
  if (!rule) return false;
  if (rule->pass_through) {
    for (int64_t waited = 0; waited < rule->delay_ms && !ctx.stopping.load(); waited += 20) {
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return false;
  }
  body_rules_ctx = nullptr;
  reply_with_rule(ctx, &*rule, res);
  // Answered before routing, the request's body is still unread on the
  // socket: a client that reused the connection would have its next request
  // read from the middle of that body (and refused as malformed).
  const bool body_left =
      (req.has_header("Content-Length") && req.get_header_value("Content-Length") != "0") ||
      req.has_header("Transfer-Encoding");
  if (body_left) res.set_header("Connection", "close");
  return true;
}

bool apply_standin_body_fault(const httplib::Request& req, const nlohmann::json& body,
                              httplib::Response& res) {
  HubContext* ctx = body_rules_ctx;
  if (ctx == nullptr) return false;
  auto rule = ctx->faults.take_for_body(req, body);
  if (!rule) return false;
  reply_with_rule(*ctx, &*rule, res);
  return true;
}

void note_standin_status(HubContext& ctx, const httplib::Request& req, httplib::Response& res) {
  if (logged_request) ctx.faults.note_tool(*logged_request, req);
  if (body_rules_ctx != nullptr) {
    body_rules_ctx = nullptr;
    if (auto rule = ctx.faults.take_after_route(req)) {
      // The route's work is committed; only its answer is replaced.
      res.body.clear();
      res.headers.erase("Content-Length");
      res.headers.erase("Content-Type");
      reply_with_rule(ctx, &*rule, res);
      if (logged_request) ctx.faults.note_status(*logged_request, res.status);
      logged_request.reset();
      return;
    }
    if (auto rule = ctx.faults.take_rename(req)) {
      auto reply = nlohmann::json::parse(res.body, nullptr, false);
      if (reply.is_object()) {
        for (const auto& [from, to] : rule->rename_keys) {
          if (!reply.contains(from)) continue;
          reply[to] = std::move(reply[from]);
          reply.erase(from);
        }
        res.body = reply.dump();
        // The length went out of date with the body.
        if (res.has_header("Content-Length")) {
          res.headers.erase("Content-Length");
          res.set_header("Content-Length", std::to_string(res.body.size()));
        }
      }
    }
  }
  if (logged_request) ctx.faults.note_status(*logged_request, res.status);
  logged_request.reset();
}

// What arrived, without echoing any credential: only whether one came.
void handle_echo(HubContext& ctx, const httplib::Request& req, httplib::Response& res) {
  if (req.has_header("Authorization") && !authenticate(ctx, req, res)) return;
  if (req.has_param("redirect")) {
    int code = req.has_param("code") ? std::atoi(req.get_param_value("code").c_str()) : 307;
    if (code < 300 || code > 399) return reply_error(res, 400, "invalid redirect code");
    res.status = code;
    res.set_header("Location", req.get_param_value("redirect"));
    return;
  }
  int status = req.has_param("status") ? std::atoi(req.get_param_value("status").c_str()) : 200;
  if (status < 200 || status > 599) return reply_error(res, 400, "invalid status");
  reply_json(res, status,
             Json{{"ok", status < 400},
                  {"method", req.method},
                  {"bytes", req.body.size()},
                  {"sha256", ravo::sha256_hex(req.body)},
                  {"content_type", req.get_header_value("Content-Type")},
                  {"authorization", req.has_header("Authorization") ? "present" : "absent"},
                  {"cookie", req.has_header("Cookie") ? "present" : "absent"}});
}

void add_standin_fault_routes(httplib::Server& http, HubContext& ctx) {
  if (!ctx.settings.knobs.test_api) return;
  auto echo = [&ctx](const httplib::Request& req, httplib::Response& res) {
    handle_echo(ctx, req, res);
  };
  http.Get("/api/standin/echo", echo);
  http.Post("/api/standin/echo", echo);
  http.Put("/api/standin/echo", echo);
  http.Delete("/api/standin/echo", echo);
  http.Post("/api/standin/faults", [&ctx](const httplib::Request& req, httplib::Response& res) {
    if (!authenticate_user(ctx, req, res)) return;
    auto body = nlohmann::json::parse(req.body, nullptr, false);
    std::string error = "invalid JSON";
    auto rule = body.is_discarded() ? std::nullopt : parse_fault_rule(body, error);
    if (!rule) return reply_error(res, 400, error);
    ctx.faults.add(std::move(*rule));
    reply_ok(res, Json{{"rules", ctx.faults.rules_json()}});
  });
  http.Get("/api/standin/faults", [&ctx](const httplib::Request& req, httplib::Response& res) {
    if (!authenticate_user(ctx, req, res)) return;
    reply_ok(res, Json{{"rules", ctx.faults.rules_json()}});
  });
  http.Delete("/api/standin/faults", [&ctx](const httplib::Request& req, httplib::Response& res) {
    if (!authenticate_user(ctx, req, res)) return;
    ctx.faults.clear();
    reply_ok(res, Json::object());
  });
  http.Get("/api/standin/requests", [&ctx](const httplib::Request& req, httplib::Response& res) {
    if (!authenticate_user(ctx, req, res)) return;
    reply_ok(res, Json{{"requests", ctx.faults.requests_json(req.get_param_value("path"))}});
  });
  http.Delete("/api/standin/requests", [&ctx](const httplib::Request& req, httplib::Response& res) {
    if (!authenticate_user(ctx, req, res)) return;
    ctx.faults.clear_requests();
    reply_ok(res, Json::object());
  });
}

}  // namespace tessiva
