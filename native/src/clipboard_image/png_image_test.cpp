/*
 * Checks the PNG reader from both sides: a small image written by libpng must decode to the same
 * pixels, and unsuitable input must fail with an exact message. The refusal cases go through
 * decode_png, while the largest accepted size is checked on the header alone, so no huge pixel
 * buffer is allocated.
 */
#include "clipboard_image/png_image.h"

#include <png.h>

#include <gtest/gtest.h>

namespace ravo::clipboard_image {
namespace {

std::string encode_png(const platform::RgbaImage& image) {
  png_image png{};
  png.version = PNG_IMAGE_VERSION;
  png.width = image.width;
  png.height = image.height;
  png.format = PNG_FORMAT_RGBA;
  png_alloc_size_t size = 0;
  // With a null buffer libpng only reports the size needed, which the second call then uses as the
  // capacity of `out`.
  EXPECT_NE(png_image_write_to_memory(&png, nullptr, &size, 0, image.pixels.data(), 0, nullptr), 0);
  std::string out(size, '\0');
  EXPECT_NE(png_image_write_to_memory(&png, out.data(), &size, 0, image.pixels.data(), 0, nullptr),
            0);
  // The second call stores the number of bytes really written in `size`, so the string is cut to
  // that.
  out.resize(size);
  return out;
}

platform::RgbaImage gradient(std::uint32_t w, std::uint32_t h) {
  platform::RgbaImage image{w, h, std::vector<std::uint8_t>(std::size_t{w} * h * 4)};
  for (std::size_t i = 0; i < image.pixels.size(); ++i)
    image.pixels[i] = static_cast<std::uint8_t>(i * 7);
  return image;
}

// A signature and an IHDR declaring `w` by `h`, padded to 50 bytes: no pixel
// data at all.
std::string header_only(std::uint32_t w, std::uint32_t h) {
  // The explicit length is needed because the literal contains zero bytes, at which the plain
  // constructor would stop. It covers the signature (8), the chunk length (4) and the type (4), so
  // width lands at offset 16.
  std::string png("\x89PNG\r\n\x1a\n\0\0\0\x0dIHDR", 16);
  for (std::uint32_t v : {w, h})
    for (int shift = 24; shift >= 0; shift -= 8)
      png.push_back(static_cast<char>(v >> shift & 0xff));
  png.append("\x08\x06\0\0\0", 5);
  png.resize(50, '\0');
  return png;
}

TEST(PngImageTest, DecodesToTheSamePixels) {
  const platform::RgbaImage original = gradient(5, 3);
  const std::string png = encode_png(original);
  EXPECT_EQ(read_png_size(png).value(), (PngSize{5, 3}));
  auto decoded = decode_png(png);
  ASSERT_TRUE(decoded.ok()) << decoded.error();
  EXPECT_EQ(*decoded, original);
}

TEST(PngImageTest, RefusesBeforeDecoding) {
  struct Case {
    std::string name;
    std::string bytes;
    std::string error;
  };
  // At 22 bytes this falls to the 24-byte minimum before its signature is compared; the 200 random
  // bytes below get as far as the comparison.
  const std::string jpeg("\xff\xd8\xff\xe0\0\x10JFIF\0\x01\x01\0\0\x01\0\x01\0\0\xff\xd9", 22);
  std::string random(200, '\0');
  for (std::size_t i = 0; i < random.size(); ++i) random[i] = static_cast<char>(i * 131 + 17);
  // Starts as a valid PNG, so only the byte count can be the reason for refusing it.
  std::string oversized = encode_png(gradient(2, 2));
  oversized.resize(kMaxPngBytes + 1, '\0');
  // In the pixel case both sides are allowed, but 16384 * 4097 is 67,125,248, just above the limit
  // of 67,108,864. With 4096 rows the product equals the limit and passes.
  const std::vector<Case> cases = {
      {"JPEG", jpeg, "image is not a PNG"},
      {"random bytes", random, "image is not a PNG"},
      {"empty", "", "image is not a PNG"},
      {"signature only", std::string("\x89PNG\r\n\x1a\n", 8), "image is not a PNG"},
      {"100,000 by 100,000 in 50 bytes", header_only(100000, 100000), "image too large"},
      {"a side above 16,384", header_only(16385, 1), "image too large"},
      {"more than 64 M pixels", header_only(16384, 4097), "image too large"},
      {"width 0", header_only(0, 10), "image too large"},
      {"more than 64 MiB", oversized, "image too large"},
  };
  for (const Case& c : cases) {
    auto decoded = decode_png(c.bytes);
    ASSERT_FALSE(decoded.ok()) << c.name;
    EXPECT_EQ(decoded.error(), c.error) << c.name;
  }
  // The largest accepted sizes pass the header check (decoding then fails:
  // there is no data).
  EXPECT_TRUE(read_png_size(header_only(16384, 4096)).ok());
  auto truncated = decode_png(header_only(16, 16));
  ASSERT_FALSE(truncated.ok());
  EXPECT_TRUE(truncated.error().starts_with("image could not be decoded: ")) << truncated.error();
}

}  // namespace
}  // namespace ravo::clipboard_image
