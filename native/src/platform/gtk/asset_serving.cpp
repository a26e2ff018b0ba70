#include "platform/gtk/asset_serving.h"

#include <glib.h>

#include <array>
#include <utility>

namespace ravo::assets {

namespace {

bool ends_with(std::string_view s, std::string_view suffix) {
  return s.size() >= suffix.size() && s.substr(s.size() - suffix.size()) == suffix;
}

std::string lower_extension(std::string_view path) {
  std::size_t slash = path.rfind('/');
  std::size_t dot = path.rfind('.');
  if (dot == std::string_view::npos || (slash != std::string_view::npos && dot < slash)) return {};
  std::string ext(path.substr(dot + 1));
  for (char& c : ext)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return ext;
}

}  // namespace

std::string content_type_for(std::string_view path) {
  static constexpr std::array<std::pair<std::string_view, std::string_view>, 19> kTypes{{
      {"html", "text/html; charset=utf-8"},
      {"htm", "text/html; charset=utf-8"},
      {"js", "text/javascript; charset=utf-8"},
      {"mjs", "text/javascript; charset=utf-8"},
      {"css", "text/css; charset=utf-8"},
      {"json", "application/json; charset=utf-8"},
      {"txt", "text/plain; charset=utf-8"},
      {"svg", "image/svg+xml; charset=utf-8"},
      {"ico", "image/x-icon"},
      {"png", "image/png"},
      {"webp", "image/webp"},
      {"jpg", "image/jpeg"},
      {"jpeg", "image/jpeg"},
      {"gif", "image/gif"},
      {"ttf", "font/ttf"},
      {"otf", "font/otf"},
      {"woff", "font/woff"},
      {"woff2", "font/woff2"},
      {"wasm", "application/wasm"},
  }};
  std::string ext = lower_extension(path);
  for (const auto& [known, type] : kTypes)
    if (ext == known) return std::string(type);
  return "application/octet-stream";
}

Result<ServedAsset> serve_asset(const AssetTable& table, std::string_view raw_path) {
  std::string path(raw_path);
  if (!path.empty() && path.back() == '/') path.pop_back();
  char* decoded = g_uri_unescape_string(path.c_str(), nullptr);
  // An escape that does not decode (or decodes to NUL) names no file.
  if (decoded == nullptr) return Error::format("asset not found: {}", path);
  path = decoded;
  g_free(decoded);
  if (path.empty()) {
    path = "index.html";
  } else if (path.front() == '/') {
    path.erase(0, 1);
  }
  const std::string candidates[] = {"/" + path, "/" + path + ".html", "/" + path + "/index.html",
                                    "/index.html"};
  for (const std::string& key : candidates) {
    if (!table.contains(key)) continue;
    std::optional<std::string> bytes = table.get(key);
    if (!bytes) continue;  // a stream that does not decode counts as a miss
    std::string type = content_type_for(key);
    bool html = ends_with(key, ".html");
    return ServedAsset{key, std::move(*bytes), std::move(type), html};
  }
  return Error::format("asset not found: {}", path);
}

std::string content_security_policy(const AssetTable& table) {
  std::string scripts = "'self'";
  for (std::string_view hash : table.script_hashes()) {
    scripts += ' ';
    scripts += hash;
  }
  // Inline styles stay allowed: the interface adds a style element at run
  // time. Images and media may come from the Hubs the user signs in to.
  return "default-src 'self'; script-src " + scripts +
         "; style-src 'self' 'unsafe-inline'; img-src 'self' data: blob: http: https:; "
         "media-src 'self' data: blob: http: https:; font-src 'self' data:; "
         "connect-src 'self' http: https: ws: wss:; worker-src 'self' blob:; "
         "frame-src 'self' blob:; object-src 'none'; base-uri 'none'; form-action 'none'; "
         "frame-ancestors 'none'";
}

std::string_view screen_frame_policy() {
  // No frame-ancestors: the app's own pages embed it. The app policy keeps
  // its frame-ancestors 'none', so the screen can never frame an app page.
  return "default-src 'none'; script-src 'unsafe-inline'; style-src 'unsafe-inline'; "
         "img-src data:; base-uri 'none'; form-action 'none'; sandbox allow-scripts";
}

std::string_view html_policy_for(std::string_view served_path, std::string_view app_policy) {
  return served_path == kScreenFramePath ? screen_frame_policy() : app_policy;
}

}  // namespace ravo::assets
