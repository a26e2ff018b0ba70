// URLs as a browser's URL parser reads and writes them (a subset of the WHATWG
// URL Standard): the full state machine for the special schemes (http, https,
// ws, wss, ftp), IPv4/IPv6 hosts and IDNA. Other schemes are only recognised,
// so that callers can refuse them with their own texts.
//
// Hub addresses come from users and from the web interface, which resolves
// them with the webview's own URL parser; using the same rules here means a
// request goes where the interface believed it would.
#pragma once

#include "common/result.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace ravo::url {

class Url {
 public:
  // Lower-case scheme without ":" ("https").
  const std::string& scheme() const { return scheme_; }
  bool is_special() const { return special_; }
  bool is_http_or_https() const { return scheme_ == "http" || scheme_ == "https"; }

  const std::string& username() const { return username_; }
  const std::string& password() const { return password_; }
  // Serialised host: a lower-case ASCII domain, dotted IPv4 or "[v6]".
  const std::string& host() const { return host_; }
  // The port when it is not the scheme's default.
  std::optional<uint16_t> port() const { return port_; }
  // The port to connect to: the explicit one or the scheme's default.
  uint16_t port_or_default() const;
  // "/a/b" for special URLs; the opaque rest for other schemes.
  std::string path() const;
  const std::optional<std::string>& query() const { return query_; }
  const std::optional<std::string>& fragment() const { return fragment_; }

  // The serialisation ("https://h:8443/p?q#f").
  std::string href() const;
  // "scheme://host[:port]" for special schemes, "null" otherwise.
  std::string origin() const;

  // Appends name=value (both form-urlencoded) to the query, with "&" when the
  // query is not empty.
  void append_query_pair(std::string_view name, std::string_view value);
  void set_query(std::optional<std::string> query) { query_ = std::move(query); }
  void set_fragment(std::optional<std::string> fragment) { fragment_ = std::move(fragment); }

 private:
  friend class Parser;
  std::string scheme_;
  bool special_ = false;
  std::string username_;
  std::string password_;
  std::string host_;
  bool has_host_ = false;
  std::optional<uint16_t> port_;
  std::vector<std::string> path_segments_;  // special schemes
  std::string opaque_path_;                 // other schemes: everything after "scheme:"
  std::optional<std::string> query_;
  std::optional<std::string> fragment_;
};

// Parses `input`, relative to `base` when given. The error text is fixed
// ("invalid URL"); callers replace it with their own.
Result<Url> parse(std::string_view input, const Url* base = nullptr);

// application/x-www-form-urlencoded: ASCII alphanumerics and "*-._" stay, a
// space becomes "+", every other byte %XX (upper-case hex).
std::string form_urlencode(std::string_view bytes);

// Every byte outside [A-Za-z0-9-._~] becomes %XX: a value placed into one path
// segment can then neither add segments nor start a query or fragment.
std::string percent_encode_segment(std::string_view bytes);

}  // namespace ravo::url
