// Which proxy a request takes. curl reads the proxy variables itself; this
// adds what it lacks: loopback never goes through a proxy (so no proxy sees
// the local Hub's bearer token), and an upper-case HTTP_PROXY, which curl
// ignores, is honoured.
#pragma once

#include "common/url.h"

#include <curl/curl.h>

#include <optional>
#include <string>

namespace ravo::hub_http {

struct ProxyEnvironment {
  std::optional<std::string> http_proxy_lower;  // http_proxy
  std::optional<std::string> http_proxy_upper;  // HTTP_PROXY
  std::optional<std::string> no_proxy;          // no_proxy, else NO_PROXY

  // Reads the variables; call before other threads could change them.
  static ProxyEnvironment from_process();
};

// The snapshot taken on first use.
const ProxyEnvironment& process_proxy_environment();

// The CURLOPT_NOPROXY value: the environment's list plus loopback; a list of
// exactly "*" stays "*".
std::string no_proxy_list(const ProxyEnvironment& env);

// The proxy curl must be told of for `target`: upper-case HTTP_PROXY for an
// http URL when http_proxy is unset or empty; otherwise none (curl's own
// reading of the variables applies).
const char* fallback_proxy(const url::Url& target, const ProxyEnvironment& env);

void apply_proxy_policy(CURL* easy, const url::Url& target, const ProxyEnvironment& env);

}  // namespace ravo::hub_http
