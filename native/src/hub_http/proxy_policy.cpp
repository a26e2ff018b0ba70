/*
 * Turns proxy variables into options on a curl handle. The process-wide snapshot is one possible
 * input; apply_proxy_policy() works from whichever ProxyEnvironment it is given, so its result
 * depends on that argument and the target alone.
 */
#include "hub_http/proxy_policy.h"

#include <cstdlib>

namespace ravo::hub_http {
namespace {

std::optional<std::string> env_value(const char* name) {
  const char* value = std::getenv(name);
  if (value == nullptr) return std::nullopt;
  return std::string(value);
}

}  // namespace

ProxyEnvironment ProxyEnvironment::from_process() {
  ProxyEnvironment env;
  env.http_proxy_lower = env_value("http_proxy");
  env.http_proxy_upper = env_value("HTTP_PROXY");
  env.no_proxy = env_value("no_proxy");
  // Set-but-empty counts as present here, so an empty no_proxy hides NO_PROXY.
  if (!env.no_proxy) env.no_proxy = env_value("NO_PROXY");
  return env;
}

const ProxyEnvironment& process_proxy_environment() {
  // Never deleted, so the reference stays valid even while other statics are destroyed at exit.
  static const ProxyEnvironment& env = *new ProxyEnvironment(ProxyEnvironment::from_process());
  return env;
}

std::string no_proxy_list(const ProxyEnvironment& env) {
  constexpr const char* kLoopback = "localhost,127.0.0.0/8,::1";
  std::string list = env.no_proxy.value_or("");
  if (list == "*") return list;
  if (list.empty()) return kLoopback;
  return list + "," + kLoopback;
}

const char* fallback_proxy(const url::Url& target, const ProxyEnvironment& env) {
  if (target.scheme() == "http" && (!env.http_proxy_lower || env.http_proxy_lower->empty()) &&
      env.http_proxy_upper && !env.http_proxy_upper->empty()) {
    // Borrowed from `env`: valid only while that string lives unchanged.
    return env.http_proxy_upper->c_str();
  }
  return nullptr;
}

void apply_proxy_policy(CURL* easy, const url::Url& target, const ProxyEnvironment& env) {
  std::string no_proxy = no_proxy_list(env);
  // curl copies string options, so the local list may go out of scope afterwards.
  curl_easy_setopt(easy, CURLOPT_NOPROXY, no_proxy.c_str());
  if (const char* proxy = fallback_proxy(target, env)) curl_easy_setopt(easy, CURLOPT_PROXY, proxy);
}

}  // namespace ravo::hub_http
