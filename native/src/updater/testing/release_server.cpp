/*
 * Builds and signs the archive once, keeps its bytes in memory, and serves them next to a manifest
 * put together for each request. Everything the handlers read is filled in before the server
 * starts, and afterwards only the atomic request counter changes.
 */
#include "updater/testing/release_server.h"

#include "updater/testing/release_fixtures.h"
#include "updater/update_signature.h"

namespace ravo::updater::testing {

SignedReleaseServer::SignedReleaseServer(const MinisignKey& key, const std::string& version,
                                         nlohmann::ordered_json manifest)
    : manifest_(std::move(manifest)) {
  std::filesystem::path file = dir_ / "a.tar.gz";
  write_release_archive(file, good_release_entries(version));
  artifact_ = ravo::testing::read_file(file);
  signature_ = key.sign(file, expected_trusted_comment(version));
  server_.server().Get("/latest.json", [this](const httplib::Request&, httplib::Response& res) {
    ++requests_;
    // Works on a copy so that `manifest_` stays as given. The platform entry is added here because
    // the handler runs only once the server has an address.
    nlohmann::ordered_json m = manifest_;
    m["platforms"] = {{"linux-x86_64", {{"url", url("/a.tar.gz")}, {"signature", signature_}}}};
    res.set_content(m.dump(), "application/json");
  });
  server_.server().Get("/a.tar.gz", [this](const httplib::Request&, httplib::Response& res) {
    ++requests_;
    res.set_content(artifact_, "application/gzip");
  });
  server_.start();
}

}  // namespace ravo::updater::testing
