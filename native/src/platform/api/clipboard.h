// Clipboard: writing to the desktop's clipboard. Main thread only.
#pragma once

#include "common/result.h"
#include "platform/api/rgba_image.h"

namespace ravo::platform {

class Clipboard {
 public:
  virtual ~Clipboard() = default;

  // Replaces the clipboard's contents with the image. Fails on an image whose
  // pixel count does not match its size.
  virtual Result<void> write_image(const RgbaImage& image) = 0;
};

}  // namespace ravo::platform
