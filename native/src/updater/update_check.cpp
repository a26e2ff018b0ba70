/*
 * Tries the manifest addresses one after another and stops at the first that yields a valid
 * manifest, whether or not it is newer. A failed address is logged and its error kept, so the last
 * one can be reported if none succeeds.
 */
#include "updater/update_check.h"

#include "hub_http/redact_http_error_text.h"
#include "updater/update_fetch.h"

#include <algorithm>
#include <chrono>

namespace ravo::updater {

Result<std::optional<UpdateManifest>> check_for_update(const UpdaterSettings& settings,
                                                       const ReleaseVersion& baseline,
                                                       long timeout_ms, const UpdaterLog& log) {
  using Clock = std::chrono::steady_clock;
  const auto deadline = Clock::now() + std::chrono::milliseconds(timeout_ms);
  const std::string timed_out_text = fmt::format("update check timed out after {} ms", timeout_ms);
  std::string last_failure = timed_out_text;
  // With no addresses the loop is skipped and the call returns the timeout text.
  bool last_timed_out = true;

  for (size_t i = 0; i < settings.endpoints.size(); ++i) {
    const std::string& endpoint = settings.endpoints[i];
    long remaining = static_cast<long>(
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count());
    if (remaining <= 0) return Error(timed_out_text);
    // With 20000 ms and three addresses the first gets 6666 ms; if it fails at once, the second
    // gets about 10000. The minimum of 1 matters when the division gives 0, as for 2 ms over three
    // addresses.
    long share = std::max(1L, remaining / static_cast<long>(settings.endpoints.size() - i));

    auto attempt = [&]() -> Result<UpdateManifest> {
      if (settings.https_only() && !endpoint.starts_with("https://")) {
        return Error::format("update address must use https: {}",
                             hub_http::redact_http_error_text(endpoint));
      }
      std::string body;
      UpdateFetch fetch;
      fetch.url = endpoint;
      fetch.accept = "application/json";
      fetch.timeout_ms = share;
      fetch.connect_timeout_ms = std::min(10000L, share);
      fetch.max_body_bytes = settings.max_manifest_bytes;
      fetch.too_large_text = fmt::format("update manifest from {} exceeds {} bytes",
                                         hub_http::redact_http_error_text(endpoint),
                                         settings.max_manifest_bytes);
      fetch.on_body = [&](std::string_view bytes) -> Result<void> {
        body.append(bytes);
        return {};
      };
      TRY(fetch_for_update(fetch, settings, &last_timed_out));
      return read_update_manifest(body, endpoint, settings.https_only());
    };
    // Cleared for each attempt, so an address refused before any fetch does not inherit a timeout
    // from the one before it.
    last_timed_out = false;
    auto manifest = attempt();
    if (manifest.ok()) {
      // An equal or older version ends the check without an error, and later addresses are not
      // asked.
      if (compare_versions(manifest->version, baseline) <= 0)
        return std::optional<UpdateManifest>();
      return std::optional<UpdateManifest>(manifest.release_value());
    }
    last_failure = manifest.error();
    if (log) log(fmt::format("[updater] endpoint {} failed: {}", i + 1, last_failure));
  }
  // curl's timer may fire a little before our clock reaches the deadline.
  if (last_timed_out && Clock::now() + std::chrono::milliseconds(50) >= deadline) {
    return Error(timed_out_text);
  }
  return Error(last_failure);
}

}  // namespace ravo::updater
