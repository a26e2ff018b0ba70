#include "local_daemon/testing/loopback_static_server.h"

#include <openssl/evp.h>

#include <chrono>

#include <httplib.h>
#include <nlohmann/json.hpp>

#include "common/base64.h"
#include "common/sha256.h"
#include "testing/temp_dir.h"

namespace ravo::local_daemon::testing {

LoopbackStaticServer::LoopbackStaticServer() : server_(std::make_unique<httplib::Server>()) {
  auto handler = [this](const httplib::Request& req, httplib::Response& res) {
    std::lock_guard<std::mutex> lock(mutex_);
    // Logged before the lookup, so requests that end in 404 are recorded too.
    requests_.push_back(req.method + " " + req.target);
    auto it = routes_.find(req.target);
    if (it == routes_.end()) {
      res.status = 404;
      res.set_content("{\"error\":\"Not found\"}", "application/json");
      return;
    }
    res.status = it->second.status;
    res.set_content(it->second.body, it->second.content_type);
  };
  server_->Get(".*", handler);
  // Binding here rather than on the thread means port_ is known, and base() valid, before the
  // constructor returns.
  port_ = server_->bind_to_any_port("127.0.0.1");
  // The wait below matters to close(): stop() acts only on a running server, so stopping too early
  // would leave join() waiting.
  thread_ = std::thread([this] { server_->listen_after_bind(); });
  while (!server_->is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(2));
}

LoopbackStaticServer::~LoopbackStaticServer() { close(); }

void LoopbackStaticServer::close() {
  // After the first join the thread is no longer joinable, so the destructor does nothing after an
  // explicit close().
  if (thread_.joinable()) {
    server_->stop();
    thread_.join();
  }
}

void LoopbackStaticServer::set_route(const std::string& target, StaticRoute route) {
  std::lock_guard<std::mutex> lock(mutex_);
  routes_[target] = std::move(route);
}

std::vector<std::string> LoopbackStaticServer::requests() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return requests_;
}

namespace {

std::string digest(const EVP_MD* md, const std::string& bytes) {
  unsigned char out[EVP_MAX_MD_SIZE];
  unsigned int len = 0;
  EVP_Digest(bytes.data(), bytes.size(), out, &len, md, nullptr);
  return std::string(reinterpret_cast<char*>(out), len);
}

// Encodes only the slash: "@tovrek/quillora" becomes "@tovrek%2fquillora", the form that the raw
// target of npm's request has.
std::string encoded_name(const std::string& name) {
  std::string out;
  for (char c : name) {
    if (c == '/') {
      out += "%2f";
    } else {
      out += c;
    }
  }
  return out;
}

}  // namespace

std::string sha1_hex(const std::string& bytes) {
  std::string d = digest(EVP_sha1(), bytes);
  return lower_hex(reinterpret_cast<const std::uint8_t*>(d.data()), d.size());
}

std::string sha512_integrity(const std::string& bytes) {
  return "sha512-" + base64_encode(digest(EVP_sha512(), bytes));
}

NpmRegistryFixture::NpmRegistryFixture(const std::vector<Package>& packages, Mode mode) {
  for (const auto& p : packages) {
    std::string bytes = ravo::testing::read_file(p.tgz_path);
    std::string file = std::filesystem::path(p.tgz_path).filename().string();
    std::string tarball = "/tarballs/" + file;
    server_.set_route(tarball, StaticRoute{200, "application/octet-stream", bytes});
    // The tarball route exists in this mode, but the package metadata has none, so a lookup by
    // name gets 404.
    if (mode == Mode::kNotFound) continue;
    nlohmann::json version = {{"name", p.name},
                              {"version", p.version},
                              {"bin", nlohmann::json::parse(p.bin_json)},
                              {"dist",
                               {{"tarball", server_.base() + tarball},
                                {"shasum", sha1_hex(bytes)},
                                {"integrity", sha512_integrity(bytes)}}}};
    // kMissingVersion lists the package under 0.0.1 alone: a request for 2.3.0-preview.242 finds
    // the package but not that version.
    std::string listed = mode == Mode::kMissingVersion ? "0.0.1" : p.version;
    version["version"] = listed;
    nlohmann::json packument = {
        {"name", p.name}, {"dist-tags", {{"latest", listed}}}, {"versions", {{listed, version}}}};
    server_.set_route("/" + encoded_name(p.name),
                      StaticRoute{200, "application/json", packument.dump()});
  }
}

}  // namespace ravo::local_daemon::testing
