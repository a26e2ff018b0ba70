// PNG images handed to the clipboard by the pages. The bytes come from Hub
// content, so the declared size is checked before anything is decoded: a
// PNG of a few dozen bytes can declare billions of pixels.
#pragma once

#include <cstdint>
#include <string_view>

#include "common/result.h"
#include "platform/api/rgba_image.h"

namespace ravo::clipboard_image {

inline constexpr std::size_t kMaxPngBytes = 64u << 20;
inline constexpr std::uint32_t kMaxPngSide = 16384;
inline constexpr std::uint64_t kMaxPngPixels = 64ull << 20;

struct PngSize {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  bool operator==(const PngSize&) const = default;
};

// The size the header declares. Errors: "image is not a PNG" (no PNG
// signature or no IHDR chunk first), "image too large" (more than 64 MiB of
// bytes, a side of 0 or above 16,384, more than 64 M pixels).
Result<PngSize> read_png_size(std::string_view bytes);

// Checks the header as above, then decodes to RGBA rows. A damaged image
// fails with "image could not be decoded: {libpng's text}".
Result<platform::RgbaImage> decode_png(std::string_view bytes);

}  // namespace ravo::clipboard_image
