// A loopback server for redirect tests (header-only, test binaries only):
// `/redirect/{status}` answers every method with that status, a Location of
// `/seen` and a body of its own ("moved"), and `/seen` reports in its reply
// headers what reached it: the method, the body's length and SHA-256, and
// the content type (none: "<none>"). Headers, unlike a body, also come back
// for HEAD.
#pragma once

#include "common/sha256.h"
#include "hub_http/loopback_test_servers.h"

#include <netinet/tcp.h>

#include <string>

namespace ravo::hub_http::testing {

class RedirectingServer {
 public:
  RedirectingServer() {
    auto& s = server_.server();
    // Head and body go out in two writes; without this each would wait for
    // the client's delayed acknowledgement.
    s.set_socket_options([](socket_t fd) {
      int yes = 1;
      ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof(yes));
      ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &yes, sizeof(yes));
    });
    auto redirect = [](const httplib::Request& req, httplib::Response& res) {
      res.status = std::stoi(req.matches[1]);
      res.set_header("Location", "/seen");
      res.set_content("moved", "text/plain");
    };
    auto seen = [](const httplib::Request& req, httplib::Response& res) {
      res.set_header("X-Seen-Method", req.method);
      res.set_header("X-Seen-Length", std::to_string(req.body.size()));
      res.set_header("X-Seen-Sha256", sha256_hex(req.body));
      res.set_header("X-Seen-Content-Type", req.has_header("Content-Type")
                                                ? req.get_header_value("Content-Type")
                                                : "<none>");
      res.set_content("seen", "text/plain");
    };
    const char* kRedirect = R"(/redirect/(\d{3}))";
    s.Get(kRedirect, redirect).Post(kRedirect, redirect).Put(kRedirect, redirect);
    s.Patch(kRedirect, redirect).Delete(kRedirect, redirect);
    s.Get("/seen", seen).Post("/seen", seen).Put("/seen", seen);
    s.Patch("/seen", seen).Delete("/seen", seen);
    server_.start();
  }

  std::string url(std::string_view path) const { return server_.url(path); }

 private:
  LoopbackHttpServer server_;
};

// One request of the method table: what is sent to `/redirect/{status}`.
struct RedirectedRequest {
  const char* method;
  bool with_body;
};

inline constexpr RedirectedRequest kRedirectedRequests[] = {
    {"GET", false}, {"HEAD", false}, {"POST", true},
    {"PUT", true},  {"PATCH", true}, {"DELETE", true},
};

// What `/seen` received for each request of kRedirectedRequests, in order:
// the method, with "+body" when the body and its content type arrived whole.
struct RedirectExpectation {
  int status;
  const char* seen[6];
};

inline constexpr RedirectExpectation kRedirectExpectations[] = {
    {301, {"GET", "HEAD", "GET", "PUT+body", "PATCH+body", "DELETE+body"}},
    {302, {"GET", "HEAD", "GET", "PUT+body", "PATCH+body", "DELETE+body"}},
    {303, {"GET", "HEAD", "GET", "GET", "GET", "GET"}},
    {307, {"GET", "HEAD", "POST+body", "PUT+body", "PATCH+body", "DELETE+body"}},
    {308, {"GET", "HEAD", "POST+body", "PUT+body", "PATCH+body", "DELETE+body"}},
};

// Bytes of every value, zeros included, over more than one socket write.
inline std::string redirected_body() {
  std::string body(70000, '\0');
  for (size_t i = 0; i < body.size(); ++i) body[i] = static_cast<char>((i * 131) >> 2);
  return body;
}

inline constexpr const char* kRedirectedContentType = "application/x-redirected";

// "{method}" or "{method}+body" from `/seen`'s report; "+body?" marks a body
// or content type that arrived, but not as sent.
template <typename HeaderOf>
std::string describe_seen(HeaderOf header_of, const std::string& sent_body) {
  std::string method = header_of("x-seen-method");
  std::string length = header_of("x-seen-length");
  std::string digest = header_of("x-seen-sha256");
  std::string type = header_of("x-seen-content-type");
  if (length == "0" && type == "<none>") return method;
  if (length == std::to_string(sent_body.size()) && digest == sha256_hex(sent_body) &&
      type == kRedirectedContentType) {
    return method + "+body";
  }
  return method + "+body? (" + length + " bytes, " + type + ")";
}

}  // namespace ravo::hub_http::testing
