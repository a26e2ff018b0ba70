// A loopback HTTP server that answers from a route table, for the download
// and registry fixtures: 127.0.0.1, any free port, a request log.
#pragma once

#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace httplib {
class Server;
}

namespace ravo::local_daemon::testing {

struct StaticRoute {
  int status = 200;
  std::string content_type = "application/octet-stream";
  std::string body;
};

class LoopbackStaticServer {
 public:
  LoopbackStaticServer();
  ~LoopbackStaticServer();
  LoopbackStaticServer(const LoopbackStaticServer&) = delete;
  LoopbackStaticServer& operator=(const LoopbackStaticServer&) = delete;

  // Routes match the raw request target (npm sends "/@scope%2fname").
  void set_route(const std::string& target, StaticRoute route);
  int port() const { return port_; }
  std::string base() const { return "http://127.0.0.1:" + std::to_string(port_); }
  std::vector<std::string> requests() const;
  void close();

 private:
  std::unique_ptr<httplib::Server> server_;
  std::thread thread_;
  int port_ = 0;
  mutable std::mutex mutex_;
  std::map<std::string, StaticRoute> routes_;
  std::vector<std::string> requests_;
};

// Serves packed npm packages as a registry: packuments and tarballs.
class NpmRegistryFixture {
 public:
  struct Package {
    std::string name;  // "@tovrek/quillora"
    std::string version;
    std::string tgz_path;
    std::string bin_json;  // the manifest's "bin" object, as JSON text
  };
  enum class Mode { kNormal, kMissingVersion, kNotFound };
  explicit NpmRegistryFixture(const std::vector<Package>& packages, Mode mode = Mode::kNormal);
  std::string registry() const { return server_.base() + "/"; }
  LoopbackStaticServer& server() { return server_; }

 private:
  LoopbackStaticServer server_;
};

// The SHA-1 hex and "sha512-<base64>" integrity of bytes.
std::string sha1_hex(const std::string& bytes);
std::string sha512_integrity(const std::string& bytes);

}  // namespace ravo::local_daemon::testing
