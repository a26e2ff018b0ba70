/*
 * Sets up the HTTP server and controls its life from binding to shutdown. The constructor installs
 * limits, handlers and routes, so everything is in place before bind() and start_listening() let
 * requests in. A request first passes the pre-routing checks for host, readiness and injected
 * faults, then its route, and finally the status note and the log. Handlers share context_, which
 * is declared before http_ and so outlives it.
 */
#include "hub_server.h"

#include "common/os_error.h"
#include "log.h"
#include "mcp_hub_providers.h"
#include "mcp_node_secrets.h"
#include "mcp_send_message.h"
#include "node_relay.h"
#include "route_helpers.h"
#include "routes.h"
#include "secret_vault.h"

#include <fmt/format.h>
#include <sys/socket.h>

#include <cerrno>
#include <chrono>

namespace tessiva {

namespace {

// Set by the pre-routing handler and read by the logger. cpp-httplib runs both on the worker
// serving the request, so each thread has its own value and no lock is needed.
thread_local std::chrono::steady_clock::time_point request_started;

// Accepts only loopback names, with or without a port: "localhost:9000" is cut to "localhost" and
// "[::1]:9000" to "[::1]". The brackets are handled first because an IPv6 address contains colons
// itself. The comparison is exact and case-sensitive, and a missing or empty Host passes.
bool allowed_host(const std::string& host_header) {
  std::string_view host(host_header);
  if (host.empty()) return true;
  if (host.front() == '[') {
    auto close = host.find(']');
    if (close == std::string_view::npos) return false;
    std::string_view rest = host.substr(close + 1);
    if (!rest.empty() && rest.front() != ':') return false;
    return host.substr(0, close + 1) == "[::1]";
  }
  host = host.substr(0, host.find(':'));
  return host == "127.0.0.1" || host == "localhost";
}

// Codes not listed fall back by class: 502 becomes "internal error", 409 becomes "error".
std::string status_error_text(int status) {
  switch (status) {
    case 400: return "bad request";
    case 404: return "not found";
    case 405: return "method not allowed";
    case 413: return "payload too large";
    case 414: return "uri too long";
    case 416: return "range not satisfiable";
    case 503: return "service unavailable";
    default: return status >= 500 ? "internal error" : "error";
  }
}

}  // namespace

HubServer::HubServer(HubSettings settings) : context_(std::move(settings)) { configure(); }

// Both steps are needed: destroying a std::thread that is still joinable ends the process.
HubServer::~HubServer() {
  stop();
  join();
}

void HubServer::configure() {
  // cpp-httplib sets SO_REUSEPORT by default, which lets a second Hub bind
  // the same port beside a stale one; SO_REUSEADDR alone still allows an
  // immediate restart over TIME_WAIT sockets.
  http_.set_socket_options([](socket_t fd) {
    int one = 1;
    setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
  });
  http_.set_tcp_nodelay(true);
  // A kept-alive connection occupies its worker while idle, so the wait is kept to one second.
  http_.set_keep_alive_timeout(1);
  // 13 MiB and 64 KiB for chat file uploads (12 MiB of file and the form
  // around it), 16 MiB only for the test echo route's uploads; JSON routes
  // keep their limit (1 MiB, the server's whole limit under the test API as
  // before).
  bool test_api = context_.settings.knobs.test_api;
  http_.set_payload_max_length(test_api ? (16u << 20) : (13u << 20) + (64u << 10));
  // This limit is separate from the server's because uploads need the larger one; without it JSON
  // routes would accept bodies of 13 MiB as well.
  set_json_body_limit(test_api ? (16u << 20) : (1u << 20));
  // The server takes ownership of the pool. An open event stream keeps one of the 64 workers for
  // as long as it lasts.
  http_.new_task_queue = [] { return new httplib::ThreadPool(64); };

  http_.set_pre_routing_handler([this](const httplib::Request& req, httplib::Response& res) {
    // The note is taken and dropped here so that the log line cannot show a token left from an
    // earlier request.
    request_started = std::chrono::steady_clock::now();
    (void)take_request_token_note();
    note_conditional_request(req);
    // Comes before the readiness check, so even /health answers 421 under a foreign host name.
    if (!allowed_host(req.get_header_value("Host"))) {
      reply_error(res, 421, "misdirected request");
      return httplib::Server::HandlerResponse::Handled;
    }
    // Until set_ready() has stored the database pointer, only /health gets through to its route.
    if (req.path != "/health" && !context_.ready()) {
      reply_error(res, 503, "starting");
      return httplib::Server::HandlerResponse::Handled;
    }
    if (apply_standin_fault(context_, req, res)) return httplib::Server::HandlerResponse::Handled;
    return httplib::Server::HandlerResponse::Unhandled;
  });

  // Clients parse every reply as JSON whatever its status, so cpp-httplib's
  // own empty error replies get a JSON body.
  http_.set_error_handler(
      httplib::Server::HandlerWithResponse([](const httplib::Request&, httplib::Response& res) {
        // A reply that already has a body was written by a route and is left as it is.
        if (!res.body.empty()) return httplib::Server::HandlerResponse::Unhandled;
        reply_error(res, res.status, status_error_text(res.status));
        return httplib::Server::HandlerResponse::Handled;
      }));

  // The exception's own text goes neither to the log nor to the client.
  http_.set_exception_handler(
      [](const httplib::Request&, httplib::Response& res, std::exception_ptr) {
        log_error("internal error: a handler threw");
        reply_error(res, 500, "internal error");
      });

  // The request log takes the status before the reply goes out: the logger
  // runs only after it was written, when the client may already be reading
  // the log.
  http_.set_post_routing_handler([this](const httplib::Request& req, httplib::Response& res) {
    note_standin_status(context_, req, res);
  });

  http_.set_logger([](const httplib::Request& req, const httplib::Response& res) {
    auto elapsed = std::chrono::duration_cast<std::chrono::milliseconds>(
                       std::chrono::steady_clock::now() - request_started)
                       .count();
    std::string token = take_request_token_note();
    // An unknown token gets its own wording, with 401 written out rather than taken from the
    // reply.
    if (token == "unknown") {
      log_info(fmt::format("{} {} 401 unknown token {}ms", escape_controls(req.method),
                           escape_controls(req.path), elapsed));
      return;
    }
    log_info(fmt::format("{} {} {} {}ms{}", escape_controls(req.method), escape_controls(req.path),
                         res.status, elapsed, token.empty() ? std::string() : " token=" + token));
  });

  // cpp-httplib tries patterns in the order they were registered and the first match wins, so a
  // specific path has to be added before a wider pattern that would also match it.
  add_health_route(http_, context_);
  add_account_routes(http_, context_);
  add_password_routes(http_, context_);
  add_session_routes(http_, context_);
  add_avatar_routes(http_, context_);
  add_member_routes(http_, context_);
  add_mcp_routes(http_, context_);
  add_network_routes(http_, context_);
  add_project_routes(http_, context_);
  add_tag_routes(http_, context_);
  add_task_send_routes(http_, context_);
  add_voice_routes(http_, context_);
  add_voice_realtime_routes(http_, context_);
  add_voice_panel_routes(http_, context_);
  add_task_routes(http_, context_);
  add_people_routes(http_, context_);
  add_org_routes(http_, context_);
  add_department_node_routes(http_, context_);
  add_schedule_routes(http_, context_);
  add_chat_group_routes(http_, context_);
  // Before the node routes, whose patterns would take /api/nodes/{id}/secrets.
  add_runtime_install_routes(http_, context_);
  add_secret_routes(http_, context_);
  add_vault_write_routes(http_, context_);
  add_skill_routes(http_, context_);
  add_session_source_routes(http_, context_);
  add_runtime_login_routes(http_, context_);
  add_opencode_v2_provider_routes(http_, context_);
  add_node_access_routes(http_, context_);
  add_permission_report_routes(http_, context_);
  add_node_lifecycle_routes(http_, context_);
  add_session_control_routes(http_, context_);
  add_node_create_routes(http_, context_);
  add_node_relay_routes(http_, context_);
  add_supervisor_routes(http_, context_);
  add_subscription_routes(http_, context_);
  add_studio_routes(http_, context_);
  add_event_routes(http_, context_);
  add_message_routes(http_, context_);
  add_upload_routes(http_, context_);
  add_file_routes(http_, context_);
  add_requirement_routes(http_, context_);
  add_requirement_event_routes(http_, context_);
  add_requirement_stats_routes(http_, context_);
  add_usage_routes(http_, context_);
  add_decision_routes(http_, context_);
  add_side_thread_routes(http_, context_);
  add_needs_you_routes(http_, context_);
  add_team_routes(http_, context_);
  add_provider_routes(http_, context_);
  add_node_secret_standin_routes(http_, context_);
  add_standin_fault_routes(http_, context_);
  add_standin_world_routes(http_, context_);
  add_standin_mcp_message_routes(http_, context_);
  add_standin_interrupt_routes(http_, context_);
}

// Must succeed before start_listening(). errno is cleared before each attempt so that an old value
// cannot end up in the error text.
ravo::Result<int> HubServer::bind(const std::string& host, int port) {
  if (port == 0) {
    errno = 0;
    int chosen = http_.bind_to_any_port(host);
    if (chosen <= 0) {
      return ravo::Error::format("cannot listen on {}:0: {}", host, ravo::os_error_text(errno));
    }
    return chosen;
  }
  errno = 0;
  if (!http_.bind_to_port(host, port)) {
    // cpp-httplib keeps the failing bind's errno: closing the socket after it
    // succeeds and leaves errno alone.
    return ravo::Error::format("cannot listen on {}:{}: {}", host, port,
                               ravo::os_error_text(errno));
  }
  return port;
}

// listen_after_bind() blocks until the server stops, hence the separate thread.
void HubServer::start_listening() {
  listener_ = std::thread([this] { http_.listen_after_bind(); });
}

// The time is stored before the pointer because ready() tests the pointer: whoever sees the server
// ready also sees when that happened.
void HubServer::set_ready(HubStore* store) {
  context_.ready_at_ms = now_ms();
  context_.store = store;
}

// The flag is set before the wake-up so that a woken stream finds it set. The joinable() test also
// covers a listener thread that has been started but is not yet reported as running.
void HubServer::stop() {
  context_.stopping = true;
  context_.events.wake_all();
  if (http_.is_running() || listener_.joinable()) http_.stop();
}

// Does nothing when the listener was never started or has already been joined. It must not run on
// the listener thread, which cannot wait for itself.
void HubServer::join() {
  if (listener_.joinable()) listener_.join();
}

}  // namespace tessiva
