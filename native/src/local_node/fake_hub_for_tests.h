// A loopback Hub for the verification tests: scripted status, body and delay
// per (token, node_id), and a log of what each request carried.
// Header-only so that cpp-httplib stays out of the module library.
#pragma once

#include <httplib.h>

#include <chrono>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace ravo::local_node::testing {

class FakeHub {
 public:
  struct Reply {
    int status = 200;
    std::string body = R"({"nodes":[]})";
    int delay_ms = 0;
  };
  struct Seen {
    std::string target;
    std::string authorization;
    std::string accept;
  };

  FakeHub() {
    server_.set_socket_options([](socket_t sock) {
      int yes = 1;
      ::setsockopt(sock, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
    });
    server_.Get(R"(.*)", [this](const httplib::Request& req, httplib::Response& res) {
      Reply reply;
      {
        std::lock_guard lock(mutex_);
        seen_.push_back(
            {req.target, req.get_header_value("Authorization"), req.get_header_value("Accept")});
        const std::string token = req.get_header_value("Authorization").substr(7);
        const std::string node = req.get_param_value("node_id");
        if (auto it = replies_.find({token, node}); it != replies_.end()) {
          reply = it->second;
        } else if (auto any = replies_.find({token, "*"}); any != replies_.end()) {
          reply = any->second;
        }
      }
      if (reply.delay_ms > 0)
        std::this_thread::sleep_for(std::chrono::milliseconds(reply.delay_ms));
      res.status = reply.status;
      res.set_content(reply.body, "application/json");
    });
    port_ = server_.bind_to_any_port("127.0.0.1");
    thread_ = std::thread([this] { server_.listen_after_bind(); });
    // A stop before the accept loop runs does nothing, and the join would
    // then wait for good.
    while (!server_.is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  ~FakeHub() {
    server_.stop();
    thread_.join();
  }

  std::string url(const std::string& path = "") const {
    return "http://127.0.0.1:" + std::to_string(port_) + path;
  }
  // `node_id` "*" answers every node of that token.
  void script(const std::string& token, const std::string& node_id, Reply reply) {
    std::lock_guard lock(mutex_);
    replies_[{token, node_id}] = std::move(reply);
  }
  std::vector<Seen> seen() const {
    std::lock_guard lock(mutex_);
    return seen_;
  }

 private:
  httplib::Server server_;
  int port_ = 0;
  std::thread thread_;
  mutable std::mutex mutex_;
  std::map<std::pair<std::string, std::string>, Reply> replies_;
  std::vector<Seen> seen_;
};

}  // namespace ravo::local_node::testing
