// How a request of the app scheme maps to a file of the embedded interface:
// a trailing "/" dropped, percent-decoded, then "/p", "/p.html",
// "/p/index.html" and finally the document "/index.html", so that deep links
// and every "/?query" URL serve the document.
#pragma once

#include <string>
#include <string_view>

#include "common/result.h"
#include "platform/gtk/asset_table.h"

namespace ravo::assets {

struct ServedAsset {
  std::string path;  // the table key that answered
  std::string bytes;
  std::string content_type;
  bool is_html = false;
};

// `raw_path` is the request's path as it came (percent-escaped, no query).
// Fails with "asset not found: {path}".
Result<ServedAsset> serve_asset(const AssetTable& table, std::string_view raw_path);

// The content type for a path's extension; text types carry charset=utf-8.
std::string content_type_for(std::string_view path);

// The policy sent with every HTML answer: scripts only from the app itself or
// with one of the table's hashes (the inline boot script included); no eval.
std::string content_security_policy(const AssetTable& table);

// The page the Studio loads into its preview frame and fills with a Hub
// screen's HTML. That HTML is not ours, so the page gets a policy of its own:
// inline script and style only, no network, images from data URLs, and a
// sandbox that keeps it in an opaque origin even when opened outside its
// frame, so it can neither read the app nor call its bridge.
inline constexpr std::string_view kScreenFramePath = "/screen-frame.html";
std::string_view screen_frame_policy();

// The policy for an HTML answer, by the table key that answered (the
// `ServedAsset::path`): the screen frame's own, else `app_policy`.
std::string_view html_policy_for(std::string_view served_path, std::string_view app_policy);

}  // namespace ravo::assets
