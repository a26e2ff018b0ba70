// GtkImageClipboard: images onto the desktop's clipboard (the CLIPBOARD
// selection). GTK serves the image in every format its pixbuf savers know
// for as long as the program runs; a clipboard manager that asks to keep
// it may take it over at exit.
#pragma once

#include "platform/api/clipboard.h"

namespace ravo::platform::gtk {

class GtkImageClipboard final : public Clipboard {
 public:
  Result<void> write_image(const RgbaImage& image) override;
};

}  // namespace ravo::platform::gtk
