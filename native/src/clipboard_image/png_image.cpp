/*
 * Takes a PNG's size from its first 24 bytes and hands the data to libpng's simplified API only
 * once that size is within the limits. decode_png starts with read_png_size, so the buffer it
 * allocates later is bounded by kMaxPngPixels.
 */
#include "clipboard_image/png_image.h"

#include <png.h>

#include <cstring>

namespace ravo::clipboard_image {

namespace {

constexpr unsigned char kSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};

// Reads four bytes from `at` without a bounds check; read_png_size has already required 24 bytes.
// The bytes 00 00 40 00 give 16384.
std::uint32_t big_endian_u32(std::string_view bytes, std::size_t at) {
  auto b = [&](std::size_t i) {
    return static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[at + i]));
  };
  return b(0) << 24 | b(1) << 16 | b(2) << 8 | b(3);
}

}  // namespace

Result<PngSize> read_png_size(std::string_view bytes) {
  if (bytes.size() > kMaxPngBytes) return Error("image too large");
  // Signature, then the IHDR chunk: length (4), type (4), width, height.
  if (bytes.size() < 24 || std::memcmp(bytes.data(), kSignature, sizeof kSignature) != 0 ||
      bytes.substr(12, 4) != "IHDR")
    return Error("image is not a PNG");
  const PngSize size{big_endian_u32(bytes, 16), big_endian_u32(bytes, 20)};
  // The pixel count needs its own test: 16384 by 16384 passes both side checks but is 268,435,456
  // pixels, four times the limit.
  if (size.width == 0 || size.height == 0 || size.width > kMaxPngSide ||
      size.height > kMaxPngSide ||
      static_cast<std::uint64_t>(size.width) * size.height > kMaxPngPixels)
    return Error("image too large");
  return size;
}

Result<platform::RgbaImage> decode_png(std::string_view bytes) {
  const PngSize declared = TRY(read_png_size(bytes));
  png_image image;
  std::memset(&image, 0, sizeof image);
  image.version = PNG_IMAGE_VERSION;
  if (png_image_begin_read_from_memory(&image, bytes.data(), bytes.size()) == 0) {
    Error error = Error::format("image could not be decoded: {}", image.message);
    png_image_free(&image);
    return error;
  }
  // The header was read again by libpng; it must agree with what was checked.
  if (image.width != declared.width || image.height != declared.height) {
    png_image_free(&image);
    return Error("image could not be decoded: inconsistent size");
  }
  // Set after the header read, which fills in the file's own format, and before PNG_IMAGE_SIZE,
  // which depends on it: 5 by 3 in RGBA takes 60 bytes.
  image.format = PNG_FORMAT_RGBA;
  platform::RgbaImage out{image.width, image.height,
                          std::vector<std::uint8_t>(PNG_IMAGE_SIZE(image))};
  // A row stride of 0 means tightly packed rows. libpng releases its read state in this call, so
  // the success path needs no png_image_free.
  if (png_image_finish_read(&image, nullptr, out.pixels.data(), 0, nullptr) == 0) {
    Error error = Error::format("image could not be decoded: {}", image.message);
    png_image_free(&image);
    return error;
  }
  return out;
}

}  // namespace ravo::clipboard_image
