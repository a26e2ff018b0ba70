/*
 * Turns raw requests into checked values and results into uniform JSON replies for the route
 * handlers. A handler usually authenticates first, then settles which networks the caller may use,
 * then reads its input. Helpers that return an optional and take the response have already replied
 * when they come back empty, so the handler must just return. Two thread-local notes, the
 * request's token and its conditional headers, link these steps to reply_json, which uses them to
 * tag replies or answer 304; they rely on a request being served on one thread.
 */
#include "route_helpers.h"

#include "common/sha256.h"

#include "log.h"

#include <fmt/format.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <ctime>

namespace tessiva {

namespace {

// Server threads serve many requests, so this must be emptied between them, or a reply could be
// taken for an authenticated one on the strength of an earlier request.
thread_local std::string request_token_id;

// The result is a view into the argument and must not outlive it.
std::string_view trim_ascii(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
  return text;
}

int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

}  // namespace

void note_request_token(const std::string& token_id) { request_token_id = token_id; }

// Reads and resets in one step. The clear is needed because a moved-from string may hold anything.
// reply_json looks at the note, so take it only after the reply is made.
std::string take_request_token_note() {
  std::string id = std::move(request_token_id);
  request_token_id.clear();
  return id;
}

namespace {

// What a reply needs to know of its request to answer conditionally: set
// once per request, before routing, on the thread that serves it.
struct ConditionalRequest {
  bool get = false;
  std::string if_none_match;
};
thread_local ConditionalRequest conditional_request;

// Compares tags weakly, ignoring a W/ prefix, and takes "*" as a match for whatever tag there is.
// The quotes are part of the tag: with the list "a", W/"b" and the tag "b", the second item loses
// its blank and its W/ and then matches.
bool etag_listed(std::string_view list, std::string_view etag) {
  while (!list.empty()) {
    std::size_t comma = list.find(',');
    std::string_view item = list.substr(0, comma);
    while (!item.empty() && (item.front() == ' ' || item.front() == '\t')) item.remove_prefix(1);
    while (!item.empty() && (item.back() == ' ' || item.back() == '\t')) item.remove_suffix(1);
    if (item.starts_with("W/")) item.remove_prefix(2);
    if (item == "*" || item == etag) return true;
    if (comma == std::string_view::npos) break;
    list.remove_prefix(comma + 1);
  }
  return false;
}

}  // namespace

void note_conditional_request(const httplib::Request& req) {
  // Both fields are overwritten each time, so nothing of the thread's previous request remains. A
  // HEAD request leaves get false and so receives no tag.
  conditional_request.get = req.method == "GET";
  conditional_request.if_none_match = req.get_header_value("If-None-Match");
}

// Time 0 gives "Thu, 01 Jan 1970 00:00:00 GMT"; milliseconds are dropped.
std::string http_date(int64_t epoch_ms) {
  // By hand rather than strftime: the names must not follow the locale.
  static constexpr const char* kDays[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
  static constexpr const char* kMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                            "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
  time_t seconds = static_cast<time_t>(epoch_ms / 1000);
  tm parts{};
  gmtime_r(&seconds, &parts);
  return fmt::format("{}, {:02} {} {:04} {:02}:{:02}:{:02} GMT", kDays[parts.tm_wday],
                     parts.tm_mday, kMonths[parts.tm_mon], parts.tm_year + 1900, parts.tm_hour,
                     parts.tm_min, parts.tm_sec);
}

// Expects a time of zero or later: 1500 splits into 1 second and 500 ms and gives
// "1970-01-01T00:00:01.500Z".
std::string iso_time(int64_t ms) {
  time_t seconds = static_cast<time_t>(ms / 1000);
  tm parts{};
  gmtime_r(&seconds, &parts);
  return fmt::format("{:04}-{:02}-{:02}T{:02}:{:02}:{:02}.{:03}Z", parts.tm_year + 1900,
                     parts.tm_mon + 1, parts.tm_mday, parts.tm_hour, parts.tm_min, parts.tm_sec,
                     ms % 1000);
}

void reply_json(httplib::Response& res, int status, const Json& body) {
  res.status = status;
  // Clients measure their clock's offset from the Hub's by this header.
  res.headers.erase("Date");
  // set_header adds to a multimap and replaces nothing, so without the erase above a second reply
  // on the same response would carry two Date headers.
  res.set_header("Date", http_date(now_ms()));
  // Invalid UTF-8 in a string is replaced with U+FFFD; by default dump would throw.
  res.set_content(body.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace),
                  "application/json; charset=utf-8");
  // An authenticated JSON read carries a strong tag of its body; asked again
  // with that tag, the answer is "unchanged" without a body.
  bool authenticated = !request_token_id.empty() && request_token_id != "unknown";
  // Depends on the token note, so authenticate must have run before the reply for a tag to be
  // sent. The "unknown" mark stands for a refused token and earns none.
  if (status != 200 || !conditional_request.get || !authenticated) return;
  // Hashes the finished body, so a reply that contains a changing value such as the current time
  // gets a new tag on each read. The tag is the first 32 of the 64 hex digits, in quotes.
  std::string etag = "\"" + ravo::sha256_hex(res.body).substr(0, 32) + "\"";
  res.set_header("ETag", etag);
  if (!conditional_request.if_none_match.empty() &&
      etag_listed(conditional_request.if_none_match, etag)) {
    // ETag and Date stay on the 304; only the body and its type are taken away.
    res.status = 304;
    res.body.clear();
    res.headers.erase("Content-Type");
  }
}

void reply_error(httplib::Response& res, int status, std::string_view text) {
  reply_json(res, status, Json{{"ok", false}, {"error", text}});
}

void reply_ok(httplib::Response& res, Json body) {
  Json out{{"ok", true}};
  // A key named "ok" in the body would replace the true set above.
  for (auto& [key, value] : body.items()) out[key] = std::move(value);
  reply_json(res, 200, out);
}

// The detail goes to the log only; the client sees a fixed text.
void reply_internal(httplib::Response& res, const std::string& what) {
  log_error("internal error: " + what);
  reply_error(res, 500, "internal error");
}

void reply_unauthorized(httplib::Response& res) {
  res.set_header("WWW-Authenticate", "Bearer");
  reply_error(res, 401, "missing or invalid bearer token");
}

// Takes the scheme in any case and extra blanks around the token: "BEARER   abc " gives "abc". A
// missing header, another scheme and an empty token all give the same empty result.
std::optional<std::string> bearer_token(const httplib::Request& req) {
  if (!req.has_header("Authorization")) return std::nullopt;
  // get_header_value returns a copy: keep it alive for the view.
  const std::string header = req.get_header_value("Authorization");
  std::string_view value = trim_ascii(header);
  constexpr std::string_view kScheme = "bearer";
  // Also guarantees that the character after the scheme exists, which is read below. That
  // character must be a blank or tab, so "bearerabc" is refused.
  if (value.size() <= kScheme.size()) return std::nullopt;
  for (size_t i = 0; i < kScheme.size(); ++i) {
    if (std::tolower(static_cast<unsigned char>(value[i])) != kScheme[i]) return std::nullopt;
  }
  if (value[kScheme.size()] != ' ' && value[kScheme.size()] != '\t') return std::nullopt;
  std::string_view token = trim_ascii(value.substr(kScheme.size()));
  if (token.empty()) return std::nullopt;
  return std::string(token);
}

// Replies 401 for a missing or unknown token and 500 when the lookup itself fails. The result
// holds two layers: the outer one is the lookup's success, the inner one whether the token was
// found.
std::optional<Principal> authenticate(HubContext& ctx, const httplib::Request& req,
                                      httplib::Response& res) {
  auto token = bearer_token(req);
  if (!token) {
    reply_unauthorized(res);
    return std::nullopt;
  }
  auto found = ctx.store.load()->authenticate(*token);
  if (!found) {
    reply_internal(res, found.error());
    return std::nullopt;
  }
  if (!*found) {
    // Well-formed but unknown or revoked: the session is over, and clients
    // tell that apart from a missing credential by the code.
    note_request_token("unknown");
    res.set_header("WWW-Authenticate", "Bearer");
    reply_json(res, 401,
               Json{{"ok", false},
                    {"error", "token_expired"},
                    {"message", "missing or invalid bearer token"}});
    return std::nullopt;
  }
  // Noted before the handler makes its reply, as reply_json needs it to decide on a tag.
  note_request_token((*found)->token_id);
  // The sign-in list's "last used"; a failure to note it does not fail the
  // request.
  if (auto touched = ctx.store.load()->touch_token((*found)->token_id, 60); !touched) {
    log_error("cannot note token use: " + touched.error());
  }
  return **found;
}

// A valid token of another kind gets 403 and not 401: the caller is known but may not use this
// route.
std::optional<Principal> authenticate_user(HubContext& ctx, const httplib::Request& req,
                                           httplib::Response& res) {
  auto who = authenticate(ctx, req, res);
  if (who && who->kind != TokenKind::user) {
    reply_error(res, 403, "forbidden");
    return std::nullopt;
  }
  return who;
}

std::optional<std::vector<std::string>> visible_networks(HubContext& ctx, const Principal& who,
                                                         httplib::Response& res) {
  // A non-user token sees just the network it is bound to. Without one, the list holds a single
  // empty string, not nothing, so a caller that compares ids must rule out an empty id itself.
  if (who.kind != TokenKind::user) {
    return std::vector<std::string>{who.network_id.value_or("")};
  }
  auto networks = ctx.store.load()->networks_of(who.user_id);
  if (!networks) {
    reply_internal(res, networks.error());
    return std::nullopt;
  }
  return networks.release_value();
}

// No network_id, or an empty one, means all the visible networks; a named one narrows the list to
// itself, or is refused with 403 if not visible.
std::optional<std::vector<std::string>> scoped_networks(HubContext& ctx, const Principal& who,
                                                        const httplib::Request& req,
                                                        httplib::Response& res) {
  auto networks = visible_networks(ctx, who, res);
  if (!networks) return std::nullopt;
  auto wanted = raw_query_value(req, "network_id");
  if (!wanted || wanted->empty()) return networks;
  if (!contains(*networks, *wanted)) {
    reply_error(res, 403, "forbidden");
    return std::nullopt;
  }
  return std::vector<std::string>{*wanted};
}

std::optional<std::string> target_network(HubContext& ctx, const Principal& who,
                                          const std::optional<std::string>& wanted,
                                          httplib::Response& res) {
  // Any value present is taken as a name, even an empty one. Callers that want an empty parameter
  // to mean the personal network must pass nullopt.
  if (wanted) {
    auto networks = visible_networks(ctx, who, res);
    if (!networks) return std::nullopt;
    if (!contains(*networks, *wanted)) {
      reply_error(res, 403, "forbidden");
      return std::nullopt;
    }
    return *wanted;
  }
  auto personal = ctx.store.load()->personal_network(who.user_id);
  if (!personal) {
    reply_internal(res, personal.error());
    return std::nullopt;
  }
  // The query worked but the user has no personal network, which is a refusal and not an internal
  // error.
  if (!*personal) {
    reply_error(res, 403, "forbidden");
    return std::nullopt;
  }
  return **personal;
}

std::optional<std::string> required_query_network(HubContext& ctx, const Principal& who,
                                                  const httplib::Request& req,
                                                  httplib::Response& res) {
  auto wanted = raw_query_value(req, "network_id");
  if (!wanted || wanted->empty()) {
    reply_error(res, 400, "network_id_required");
    return std::nullopt;
  }
  return target_network(ctx, who, *wanted, res);
}

// Decodes in one pass, so "%2541" becomes "%41" and not "A". A malformed or cut-off escape such as
// "%zz" or "%4" is kept as it stands. plus_is_blank is for query strings; in a path a plus is an
// ordinary character.
std::string percent_decode(std::string_view text, bool plus_is_blank) {
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    char c = text[i];
    if (c == '%' && i + 2 < text.size()) {
      int hi = hex_value(text[i + 1]);
      int lo = hex_value(text[i + 2]);
      if (hi >= 0 && lo >= 0) {
        out += static_cast<char>((hi << 4) | lo);
        i += 2;
        continue;
      }
    }
    out += (plus_is_blank && c == '+') ? ' ' : c;
  }
  return out;
}

// Splits the undecoded target first and decodes afterwards, so an escaped %26 or %3D inside a
// value does not end it. The first match wins. A name without "=" gives an empty string, which
// differs from nullopt for a name that is absent.
std::optional<std::string> raw_query_value(const httplib::Request& req, std::string_view name) {
  std::string_view target(req.target);
  auto q = target.find('?');
  if (q == std::string_view::npos) return std::nullopt;
  std::string_view query = target.substr(q + 1);
  while (!query.empty()) {
    auto amp = query.find('&');
    std::string_view pair = query.substr(0, amp);
    auto eq = pair.find('=');
    std::string key = percent_decode(pair.substr(0, eq), true);
    if (key == name) {
      return eq == std::string_view::npos ? std::string()
                                          : percent_decode(pair.substr(eq + 1), true);
    }
    if (amp == std::string_view::npos) break;
    query.remove_prefix(amp + 1);
  }
  return std::nullopt;
}

// Returns an empty string both when the prefix does not match and when nothing follows it; callers
// cannot tell the two apart.
std::string raw_path_after(const httplib::Request& req, std::string_view prefix) {
  std::string_view target(req.target);
  target = target.substr(0, target.find('?'));
  if (target.substr(0, prefix.size()) != prefix) return {};
  return percent_decode(target.substr(prefix.size()), false);
}

// Splits before decoding, so "a%2Fb" stays one segment, "a/b". Empty segments are kept: "x/" gives
// "x" and "", and a path that ends at the prefix gives one empty segment. Only a prefix that does
// not match gives an empty list.
std::vector<std::string> raw_segments_after(const httplib::Request& req, std::string_view prefix) {
  std::string_view target(req.target);
  target = target.substr(0, target.find('?'));
  if (target.substr(0, prefix.size()) != prefix) return {};
  target.remove_prefix(prefix.size());
  std::vector<std::string> out;
  while (true) {
    auto slash = target.find('/');
    out.push_back(percent_decode(target.substr(0, slash), false));
    if (slash == std::string_view::npos) break;
    target.remove_prefix(slash + 1);
  }
  return out;
}

namespace {
// Starts at 1 MiB (1048576 bytes). Atomic, so it can be set while other threads are reading
// requests.
std::atomic<size_t> json_body_limit{1u << 20};
}  // namespace

void set_json_body_limit(size_t bytes) { json_body_limit = bytes; }

// Checks the cheap things first: size (413), content type (415), then parsing and the object test
// (both 400). An oversized body is therefore never parsed.
std::optional<nlohmann::json> read_json_body(const httplib::Request& req, httplib::Response& res) {
  if (req.body.size() > json_body_limit) {
    reply_error(res, 413, "payload too large");
    return std::nullopt;
  }
  std::string type = req.get_header_value("Content-Type");
  // Drops parameters such as a charset; with the trimming and lowering below, "Application/JSON ;
  // charset=utf-8" passes as "application/json".
  std::string media = type.substr(0, type.find(';'));
  while (!media.empty() && media.back() == ' ') media.pop_back();
  for (char& c : media) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  if (media != "application/json") {
    reply_error(res, 415, "content type must be application/json");
    return std::nullopt;
  }
  auto body = parse_request_body(req.body);
  if (!body) {
    reply_error(res, 400, body.error());
    return std::nullopt;
  }
  if (!body->is_object()) {
    reply_error(res, 400, "request body must be a JSON object");
    return std::nullopt;
  }
  // Runs only on a body already known to be an object. When it returns true, nothing more is
  // written to res here.
  if (apply_standin_body_fault(req, *body, res)) return std::nullopt;
  return body.release_value();
}

std::string user_agent_of(const httplib::Request& req) {
  std::string agent = req.get_header_value("User-Agent");
  if (agent.size() <= 512) return agent;
  // The cut must not split a UTF-8 character, so it moves back while it points at a continuation
  // byte. A two-byte character at bytes 511 and 512 is left out whole and the result has 511
  // bytes.
  size_t end = 512;
  while (end > 0 && (static_cast<unsigned char>(agent[end]) & 0xC0) == 0x80) --end;
  return agent.substr(0, end);
}

// Besides the ASCII controls this finds the two-byte ones, such as C2 85 for U+0085. Other
// characters that begin with C2 pass, as their second byte is above 9F.
bool has_control_characters(std::string_view text) {
  for (size_t i = 0; i < text.size(); ++i) {
    unsigned char c = static_cast<unsigned char>(text[i]);
    if (c < 0x20 || c == 0x7f) return true;
    // U+0080 to U+009F in UTF-8.
    if (c == 0xc2 && i + 1 < text.size()) {
      unsigned char next = static_cast<unsigned char>(text[i + 1]);
      if (next >= 0x80 && next <= 0x9f) return true;
    }
  }
  return false;
}

// Judges only the form: absolute, at most 4096 bytes, no controls. It does not look at whether the
// path exists.
bool valid_config_path(std::string_view path) {
  return !path.empty() && path.front() == '/' && path.size() <= 4096 &&
         !has_control_characters(path);
}

bool contains(const std::vector<std::string>& list, const std::string& value) {
  return std::find(list.begin(), list.end(), value) != list.end();
}

// The indent of -1 keeps the text on one line; line breaks inside strings come out as escapes.
std::string compact_json(const Json& value) {
  return value.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

// Counts the bytes that begin a character, so "é" counts as 1 although it takes two bytes. The
// text is not checked for valid UTF-8.
size_t utf8_length(std::string_view text) {
  size_t count = 0;
  for (unsigned char c : text) {
    if ((c & 0xc0) != 0x80) ++count;
  }
  return count;
}

bool valid_username(std::string_view name) {
  if (name.empty()) return false;
  size_t characters = 0;
  // The loop header counts characters while the body moves i by 1 or 3 bytes, and continue still
  // passes through that count. The limit of 64 is thus in characters: 64 Chinese ones pass at 192
  // bytes.
  for (size_t i = 0; i < name.size(); ++characters) {
    auto c = static_cast<unsigned char>(name[i]);
    if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '.' ||
        c == '_' || c == '-') {
      ++i;
      continue;
    }
    // U+4E00..U+9FFF are the three-byte sequences E4 B8 80 to E9 BF BF.
    if (c < 0xE4 || c > 0xE9 || i + 2 >= name.size()) return false;
    auto c1 = static_cast<unsigned char>(name[i + 1]);
    auto c2 = static_cast<unsigned char>(name[i + 2]);
    if ((c1 & 0xC0) != 0x80 || (c2 & 0xC0) != 0x80) return false;
    // Puts together the 4, 6 and 6 payload bits: E4 B8 80 gives 0x4000 + 0xE00 + 0 = 0x4E00. The
    // lead byte alone is not enough, as E4 80 80 is U+4000 and falls below the range.
    unsigned code = ((c & 0x0Fu) << 12) | ((c1 & 0x3Fu) << 6) | (c2 & 0x3Fu);
    if (code < 0x4E00 || code > 0x9FFF) return false;
    i += 3;
  }
  return characters <= 64;
}

// Counts bytes, not characters, so three Chinese characters (9 bytes) reach the minimum of 8.
bool valid_password(std::string_view password) {
  return password.size() >= 8 && password.size() <= 1024;
}

}  // namespace tessiva
