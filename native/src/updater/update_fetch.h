// One GET for the updater on a fresh easy handle: the manifest and the
// artifact. Only the settings' protocols (redirects too), at most 10
// redirects, no cookies, no content decoding (the bytes on disk are the
// signed bytes), and a cap on the body.
#pragma once

#include "common/result.h"
#include "updater/updater_settings.h"

#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace ravo::updater {

struct UpdateFetch {
  std::string url;
  std::string accept;   // empty: no Accept header
  long timeout_ms = 0;  // the whole transfer; 0: none
  long connect_timeout_ms = 10000;
  bool low_speed_guard = false;  // abort below 1024 B/s for 60 s
  std::uint64_t max_body_bytes = 0;
  std::string too_large_text;  // the failure when the body exceeds the cap
  // At the final 2xx head: the announced length (nullopt when unknown).
  std::function<Result<void>(std::optional<std::uint64_t> content_length)> on_head;
  std::function<Result<void>(std::string_view bytes)> on_body;
};

// The final status on a 2xx answer. Failures: "{url} answered {code} {Reason}",
// the redacted "request to {url} failed: {causes}", the cap's text, or the
// first error from a callback. `timed_out` tells a curl time-out apart.
Result<int> fetch_for_update(const UpdateFetch& fetch, const UpdaterSettings& settings,
                             bool* timed_out = nullptr);

}  // namespace ravo::updater
