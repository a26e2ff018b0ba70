// RecordingClipboard: keeps the images written, for tests. Failures are
// injected for "write_image".
#pragma once

#include <vector>

#include "platform/api/clipboard.h"
#include "platform/headless/injected_failures.h"

namespace ravo::platform::headless {

// Appends each accepted image to a list in write order. An injected failure is reported first,
// then a mismatch between size and pixels, and in both cases nothing is stored. images() refers to
// the live list, so it shows later writes too.
class RecordingClipboard final : public Clipboard {
 public:
  Result<void> write_image(const RgbaImage& image) override {
    if (auto error = failures_.check("write_image")) return std::move(*error);
    if (!image.is_well_formed()) return Error("image size does not match its pixels");
    images_.push_back(image);
    return ok();
  }

  InjectedFailures& failures() { return failures_; }
  const std::vector<RgbaImage>& images() const { return images_; }

 private:
  std::vector<RgbaImage> images_;
  InjectedFailures failures_;
};

}  // namespace ravo::platform::headless
