// The web interface compiled into the executable: every file of the web
// build as one brotli stream, found by its URL path ("/index.html").
//
// The generated sources (ravo_asset_gen) define one function per table that
// returns it; entries are sorted bytewise by path.
#pragma once

#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace ravo::assets {

struct AssetEntry {
  std::string_view path;
  std::size_t offset;           // into the blob
  std::size_t compressed_size;  // of the brotli stream
  std::size_t plain_size;
};

class AssetTable {
 public:
  template <std::size_t N, std::size_t H>
  AssetTable(const AssetEntry (&entries)[N], const unsigned char* blob, std::size_t blob_size,
             const std::string_view (&hashes)[H])
      : entries_(entries, N), blob_(blob), blob_size_(blob_size), hashes_(hashes, H) {
    // The generator writes one empty hash when there is none (C++ has no
    // zero-length arrays).
    if (H == 1 && hashes[0].empty()) hashes_ = {};
  }

  std::span<const AssetEntry> entries() const { return entries_; }
  // The decompressed bytes of the file at exactly `path`; nullopt when there
  // is none or when its stream does not decode to the recorded size.
  std::optional<std::string> get(std::string_view path) const;
  bool contains(std::string_view path) const { return find(path) != nullptr; }
  std::string_view compressed(const AssetEntry& entry) const;
  // "'sha256-…'" of every script file and inline script of the document.
  std::span<const std::string_view> script_hashes() const { return hashes_; }

 private:
  const AssetEntry* find(std::string_view path) const;

  std::span<const AssetEntry> entries_;
  const unsigned char* blob_;
  std::size_t blob_size_;
  std::span<const std::string_view> hashes_;
};

// The program's own interface (web/dist at build time).
const AssetTable& web_assets();

}  // namespace ravo::assets
