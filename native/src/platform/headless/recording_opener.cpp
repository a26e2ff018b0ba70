/*
 * Appends each path or URL to the list of its operation; a call that fails leaves no record.
 */
#include "platform/headless/recording_opener.h"

namespace ravo::platform::headless {

Result<void> RecordingOpener::open_path(std::string_view path) {
  if (auto error = failures_.check("open_path")) return std::move(*error);
  opened_paths_.emplace_back(path);
  return ok();
}

Result<void> RecordingOpener::open_url(std::string_view url) {
  // Comes before the injected failure, so a refused URL reports its own error even when a failure
  // is set for open_url.
  TRY(check_openable_url(url));
  if (auto error = failures_.check("open_url")) return std::move(*error);
  opened_urls_.emplace_back(url);
  return ok();
}

Result<void> RecordingOpener::reveal(std::string_view path) {
  if (auto error = failures_.check("reveal")) return std::move(*error);
  revealed_.emplace_back(path);
  return ok();
}

}  // namespace ravo::platform::headless
