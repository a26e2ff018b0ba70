/*
 * Turns the text of a release manifest into an UpdateManifest, or into an error that names the
 * address it came from. The body is read twice: once into the typed head fields and once as a node
 * tree, which yields the entry for kPlatformKey and the raw object. The result is filled only
 * after the last check has passed, so a caller gets a complete manifest or none. Addresses
 * formatted into messages here go through redact_http_error_text first.
 */
#include "updater/update_manifest.h"

#include "common/json/dom.h"
#include "common/json/read.h"
#include "common/url.h"
#include "hub_http/redact_http_error_text.h"

namespace ravo::updater {
namespace {

struct ManifestHead {
  std::string version;
  std::optional<std::string> notes;
  std::optional<std::string> pub_date;
};

struct PlatformDownload {
  std::string url;
  std::string signature;
};

const json::RecordSpec<ManifestHead>& json_spec(json::Tag<ManifestHead>) {
  using namespace json;
  // Allocated once and never deleted, so the spec stays usable even while other statics are
  // destroyed at exit.
  static const RecordSpec<ManifestHead>& spec = *new RecordSpec<ManifestHead>{
      .expecting = "struct UpdateManifest",
      .fields = {field<&ManifestHead::version>("version"), field<&ManifestHead::notes>("notes"),
                 field<&ManifestHead::pub_date>("pub_date")}};
  return spec;
}

const json::RecordSpec<PlatformDownload>& json_spec(json::Tag<PlatformDownload>) {
  using namespace json;
  static const RecordSpec<PlatformDownload>& spec = *new RecordSpec<PlatformDownload>{
      .expecting = "struct PlatformDownload",
      .fields = {field<&PlatformDownload::url>("url"),
                 field<&PlatformDownload::signature>("signature")}};
  return spec;
}

}  // namespace

Result<UpdateManifest> read_update_manifest(std::string_view body, std::string_view url,
                                            bool https_only) {
  const std::string shown = hub_http::redact_http_error_text(url);
  auto invalid = [&](std::string_view message) {
    return Error::format("invalid update manifest from {}: {}", shown, message);
  };
  auto head = json::read_text<ManifestHead>(body);
  if (!head.ok()) return invalid(head.error());
  auto doc = json::parse(body);
  if (!doc.ok()) return invalid(doc.error());
  // This refers into doc, so doc has to stay alive until raw has been built from root at the end.
  const json::Node& root = doc->root();

  auto platforms = json::find_members(root, "platforms");
  if (platforms.empty()) return invalid("missing field `platforms`");
  if (platforms.size() > 1) return invalid("duplicate field `platforms`");
  if (platforms[0]->kind() != json::Kind::object) {
    return invalid("invalid type for `platforms`, expected a map");
  }
  // Only this platform's entry is read as a download; an entry under another key may lack its url
  // or signature without failing the manifest.
  auto entries = json::find_members(*platforms[0], kPlatformKey);
  if (entries.empty()) {
    return Error::format("update manifest from {} has no {} download", shown, kPlatformKey);
  }
  if (entries.size() > 1) return invalid(fmt::format("duplicate field `{}`", kPlatformKey));
  auto download = json::read_value<PlatformDownload>(*entries[0]);
  if (!download.ok()) return invalid(download.error());

  auto version = parse_release_version(head->version);
  if (!version.ok()) return invalid(version.error());
  auto target = url::parse(download->url);
  if (!target || !target->is_http_or_https()) {
    return invalid(fmt::format("invalid download address `{}`",
                               hub_http::redact_http_error_text(download->url)));
  }
  // Plain http has passed the check above. It is refused only here, and only when https_only is
  // set, so it gets a message of its own.
  if (https_only && target->scheme() != "https") {
    return Error::format("update address must use https: {}",
                         hub_http::redact_http_error_text(download->url));
  }

  UpdateManifest manifest;
  manifest.version_text = std::move(head->version);
  manifest.version = version.release_value();
  manifest.notes = std::move(head->notes);
  manifest.pub_date = std::move(head->pub_date);
  manifest.download_url = std::move(download->url);
  manifest.signature = std::move(download->signature);
  manifest.raw = json::to_ordered_json(root);
  return manifest;
}

}  // namespace ravo::updater
