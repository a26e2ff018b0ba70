/*
 * Finds an asset by binary search over the sorted entries, takes its slice of the shared blob and
 * decompresses it into a new string on each call.
 */
#include "platform/gtk/asset_table.h"

#include <brotli/decode.h>

#include <algorithm>

namespace ravo::assets {

const AssetEntry* AssetTable::find(std::string_view path) const {
  // Lands on the first entry not below `path`, which may be a different file, hence the equality
  // test that follows.
  auto it = std::lower_bound(entries_.begin(), entries_.end(), path,
                             [](const AssetEntry& e, std::string_view p) { return e.path < p; });
  if (it == entries_.end() || it->path != path) return nullptr;
  return &*it;
}

std::string_view AssetTable::compressed(const AssetEntry& entry) const {
  // Subtracting after the first test cannot wrap, whereas offset + compressed_size could overflow
  // and pass.
  if (entry.offset > blob_size_ || entry.compressed_size > blob_size_ - entry.offset) return {};
  return {reinterpret_cast<const char*>(blob_) + entry.offset, entry.compressed_size};
}

std::optional<std::string> AssetTable::get(std::string_view path) const {
  const AssetEntry* entry = find(path);
  if (entry == nullptr) return std::nullopt;
  std::string_view stream = compressed(*entry);
  std::string plain(entry->plain_size, '\0');
  // Holds the buffer's capacity going in and the bytes written coming out, so a stream shorter
  // than recorded is caught too.
  std::size_t size = plain.size();
  if (BrotliDecoderDecompress(stream.size(), reinterpret_cast<const uint8_t*>(stream.data()), &size,
                              reinterpret_cast<uint8_t*>(plain.data())) !=
          BROTLI_DECODER_RESULT_SUCCESS ||
      size != entry->plain_size) {
    return std::nullopt;
  }
  return plain;
}

}  // namespace ravo::assets
