/*
 * Copies an RGBA image into a pixbuf and makes that the clipboard's content. The size check comes
 * first because the row copy relies on it, and the clipboard keeps its own reference after the
 * local one is dropped.
 */
#include "platform/gtk/gtk_clipboard.h"

#include <gtk/gtk.h>

#include <algorithm>

#include "platform/gtk/gobject_ref.h"

namespace ravo::platform::gtk {

Result<void> GtkImageClipboard::write_image(const RgbaImage& image) {
  if (!image.is_well_formed() || image.width == 0 || image.height == 0)
    return Error("image size does not match its pixels");
  auto pixbuf = GObjectRef<GdkPixbuf>::adopt(gdk_pixbuf_new(
      GDK_COLORSPACE_RGB, TRUE, 8, static_cast<int>(image.width), static_cast<int>(image.height)));
  if (!pixbuf) return Error("image too large");
  const int stride = gdk_pixbuf_get_rowstride(pixbuf.get());
  guchar* out = gdk_pixbuf_get_pixels(pixbuf.get());
  const std::size_t row = std::size_t{image.width} * 4;
  // Row by row, because the pixbuf chooses its stride, which may exceed width * 4.
  for (uint32_t y = 0; y < image.height; ++y) {
    std::copy_n(image.pixels.data() + y * row, row, out + std::size_t(y) * stride);
  }
  GtkClipboard* clipboard = gtk_clipboard_get(GDK_SELECTION_CLIPBOARD);
  gtk_clipboard_set_image(clipboard, pixbuf.get());
  // Lets a clipboard manager keep the image after we exit.
  gtk_clipboard_set_can_store(clipboard, nullptr, 0);
  return ok();
}

}  // namespace ravo::platform::gtk
