// An uncompressed image: rows top to bottom, four bytes a pixel (red, green,
// blue, alpha), so `pixels.size() == width * height * 4`.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace ravo::platform {

struct RgbaImage {
  uint32_t width = 0;
  uint32_t height = 0;
  std::vector<uint8_t> pixels;

  bool is_well_formed() const {
    return pixels.size() == static_cast<std::size_t>(width) * height * 4;
  }
  bool operator==(const RgbaImage&) const = default;
};

}  // namespace ravo::platform
