// A copied image read back through xclip, as another program on the display
// would read it, while this process serves the selection.
#include "platform/gtk/gtk_clipboard.h"

#include <gtk/gtk.h>

#include <gtest/gtest.h>

namespace ravo::platform::gtk {
namespace {

// What has been read from xclip so far; done is set at end of file or on a read error, and stays
// false on a timeout.
struct Reader {
  std::string out;
  bool done = false;
};

// Runs xclip asynchronously and iterates the main loop meanwhile: this
// process owns the selection, so waiting blocking would deadlock.
std::string read_clipboard(const char* target) {
  // target is the format to ask for; TARGETS asks for the list of formats on offer.
  const gchar* argv[] = {"xclip", "-selection", "clipboard", "-t", target, "-o", nullptr};
  GPid pid = 0;
  gint out_fd = -1;
  GError* error = nullptr;
  EXPECT_TRUE(g_spawn_async_with_pipes(
      nullptr, const_cast<gchar**>(argv), nullptr,
      static_cast<GSpawnFlags>(G_SPAWN_SEARCH_PATH | G_SPAWN_DO_NOT_REAP_CHILD), nullptr, nullptr,
      &pid, nullptr, &out_fd, nullptr, &error))
      << (error ? error->message : "");
  if (out_fd < 0) return {};
  Reader reader;
  GIOChannel* channel = g_io_channel_unix_new(out_fd);
  // No encoding means raw bytes. With the default UTF-8, the channel would reject PNG data.
  g_io_channel_set_encoding(channel, nullptr, nullptr);
  // A read with nothing to fetch must return at once, so that the loop gets back to serving
  // xclip's request.
  g_io_channel_set_flags(channel, G_IO_FLAG_NONBLOCK, nullptr);
  // Ten seconds at most; after that, whatever has arrived is returned.
  const gint64 end = g_get_monotonic_time() + 10 * G_USEC_PER_SEC;
  while (!reader.done && g_get_monotonic_time() < end) {
    g_main_context_iteration(nullptr, FALSE);
    char buffer[65536];
    gsize got = 0;
    GIOStatus status = g_io_channel_read_chars(channel, buffer, sizeof buffer, &got, nullptr);
    // Appended before the status is looked at, so bytes delivered with the last read are kept.
    reader.out.append(buffer, got);
    if (status == G_IO_STATUS_EOF || status == G_IO_STATUS_ERROR) reader.done = true;
    // Pauses only when nothing came, to avoid spinning while data still flows at full speed.
    if (got == 0) g_usleep(1000);
  }
  g_io_channel_shutdown(channel, FALSE, nullptr);
  g_io_channel_unref(channel);
  g_spawn_close_pid(pid);
  return reader.out;
}

TEST(GtkImageClipboardGuiTest, ACopiedImageReadsBackWithItsPixels) {
  ASSERT_TRUE(gtk_init_check(nullptr, nullptr));
  RgbaImage image{7, 5, std::vector<uint8_t>(7 * 5 * 4)};
  // The 140 bytes all differ before alpha is set, as 13 is odd and values repeat only after 256
  // steps: byte 20 is 261, stored as 5. Swapped channels or shifted rows therefore show up.
  for (std::size_t i = 0; i < image.pixels.size(); ++i)
    image.pixels[i] = static_cast<uint8_t>(i * 13 + 1);
  for (std::size_t i = 3; i < image.pixels.size(); i += 4)
    image.pixels[i] = 255;  // opaque: PNG keeps it exact
  GtkImageClipboard clipboard;
  ASSERT_TRUE(clipboard.write_image(image).ok());

  const std::string targets = read_clipboard("TARGETS");
  EXPECT_NE(targets.find("image/png"), std::string::npos) << targets;
  const std::string png = read_clipboard("image/png");
  ASSERT_FALSE(png.empty());
  GdkPixbufLoader* loader = gdk_pixbuf_loader_new_with_type("png", nullptr);
  ASSERT_TRUE(gdk_pixbuf_loader_write(loader, reinterpret_cast<const guchar*>(png.data()),
                                      png.size(), nullptr));
  // Closing completes the decoding, so it comes before the pixbuf is examined.
  ASSERT_TRUE(gdk_pixbuf_loader_close(loader, nullptr));
  GdkPixbuf* read = gdk_pixbuf_loader_get_pixbuf(loader);
  ASSERT_EQ(gdk_pixbuf_get_width(read), 7);
  ASSERT_EQ(gdk_pixbuf_get_height(read), 5);
  ASSERT_TRUE(gdk_pixbuf_get_has_alpha(read));
  const guchar* px = gdk_pixbuf_get_pixels(read);
  const int stride = gdk_pixbuf_get_rowstride(read);
  std::vector<uint8_t> got;
  // Takes 28 bytes from each row and leaves out any stride padding, to match the tightly packed
  // source.
  for (int y = 0; y < 5; ++y) got.insert(got.end(), px + y * stride, px + y * stride + 7 * 4);
  EXPECT_EQ(got, image.pixels);
  // The loader owns the pixbuf, so it is released only after the pixels have been compared.
  g_object_unref(loader);

  // A 2 by 2 image needs 16 bytes; with 3 it must be refused.
  EXPECT_FALSE(clipboard.write_image(RgbaImage{2, 2, std::vector<uint8_t>(3)}).ok());
}

}  // namespace
}  // namespace ravo::platform::gtk
