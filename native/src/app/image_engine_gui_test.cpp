// What the avatar upload and the desktop tour ask of the real engine, which
// the browser tests (Chromium) cannot show: that JavaScriptCore decodes a
// JPEG into a bitmap and encodes the scaled canvas as PNG, that the embedded
// preset pictures are served and decode as WebP, and that visibility checks
// see hidden, transparent and undisplayed targets as the tour expects.
#include "app/main_window_test_fixture.h"

#if RAVO_WITH_GUI

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <string>

namespace ravo {
namespace {

using nlohmann::json;

// The page script does the decoding and measuring in a live main window, and the C++ side only
// compares the JSON that comes back.
class ImageEngineGuiTest : public testing::MainWindowTest {
 protected:
  // A fatal failure inside open_main() leaves only that function. The macro ends SetUp() as well,
  // and GoogleTest then skips the test body, so no script runs against a window that did not open.
  void SetUp() override { ASSERT_NO_FATAL_FAILURE(open_main()); }

  // The body runs as that of an async function, which is why the scripts below may use await and a
  // plain return.
  json eval_json(const std::string& body) {
    const std::string out = eval(body);
    // With exceptions turned off, text that is not JSON gives a discarded value, and the next
    // check can print the raw text.
    json value = json::parse(out, nullptr, false);
    EXPECT_FALSE(value.is_discarded()) << out;
    return value;
  }
};

// The photo is reduced in two steps, 3000x2000 to 1500x1000 to 512x341. The height follows from
// the ratio: 2000 * 512 / 3000 = 341.3, cut to 341. The bitmap may be closed only after the first
// step has drawn it.
TEST_F(ImageEngineGuiTest, AJpegPhotoScalesDownToAPngOfTheAvatarSize) {
  const json out = eval_json(R"JS(
    const photo = document.createElement('canvas');
    photo.width = 3000;
    photo.height = 2000;
    const g = photo.getContext('2d');
    g.fillStyle = '#2a6';
    g.fillRect(0, 0, 3000, 2000);
    const jpeg = await new Promise((done) => photo.toBlob(done, 'image/jpeg'));
    const bitmap = await createImageBitmap(jpeg);
    const size = [bitmap.width, bitmap.height];
    const half = document.createElement('canvas');
    half.width = 1500;
    half.height = 1000;
    half.getContext('2d').drawImage(bitmap, 0, 0, 1500, 1000);
    bitmap.close();
    const out = document.createElement('canvas');
    out.width = 512;
    out.height = 341;
    const o = out.getContext('2d');
    o.imageSmoothingQuality = 'high';
    o.drawImage(half, 0, 0, 512, 341);
    const png = await new Promise((done) => out.toBlob(done, 'image/png'));
    const bytes = new DataView(await png.arrayBuffer());
    const file = new File([png], 'avatar.png', { type: 'image/png' });
    return { jpeg: jpeg.type, size, png: png.type, file: [file.name, file.type, file.size === png.size],
             signature: bytes.getUint32(0).toString(16), ihdr: [bytes.getUint32(16), bytes.getUint32(20)] };
  )JS");
  // toBlob() falls back to PNG for a type it cannot encode, so the blob's own type shows that a
  // JPEG was really made.
  EXPECT_EQ(out.value("jpeg", ""), "image/jpeg") << out.dump();
  EXPECT_EQ(out["size"], json::parse("[3000, 2000]")) << out.dump();
  EXPECT_EQ(out.value("png", ""), "image/png") << out.dump();
  EXPECT_EQ(out["file"], json::parse(R"(["avatar.png", "image/png", true])")) << out.dump();
  // getUint32() reads big-endian by default, so the PNG bytes 89 50 4E 47 come out as this text.
  EXPECT_EQ(out.value("signature", ""), "89504e47") << out.dump();
  // The signature takes 8 bytes and the chunk's length and type 4 each, so the width stands at
  // offset 16 and the height at 20.
  EXPECT_EQ(out["ihdr"], json::parse("[512, 341]")) << out.dump();
}

// The number is padded to two digits, so 1 asks for avatar-01.webp and 20 for avatar-20.webp.
TEST_F(ImageEngineGuiTest, EveryPresetPictureIsServedAndDecodesAsWebp) {
  const json out = eval_json(R"JS(
    const sizes = [];
    for (let n = 1; n <= 20; n += 1) {
      const name = 'avatar-' + String(n).padStart(2, '0') + '.webp';
      const r = await fetch('/avatars/' + name);
      const blob = await r.blob();
      const head = new Uint8Array(await blob.slice(0, 12).arrayBuffer());
      const riff = String.fromCharCode(...head.slice(0, 4)) + String.fromCharCode(...head.slice(8, 12));
      const bitmap = await createImageBitmap(blob);
      sizes.push([name, r.status, riff, bitmap.width, bitmap.height]);
      bitmap.close();
    }
    return sizes;
  )JS");
  ASSERT_TRUE(out.is_array()) << out.dump();
  // Without this count a short or empty list would pass the loop below unnoticed.
  ASSERT_EQ(out.size(), 20u) << out.dump();
  for (const json& row : out) {
    EXPECT_EQ(row[1], 200) << row.dump();
    // Bytes 0 to 3 and 8 to 11 are joined; the four between them hold the RIFF size, which differs
    // per picture.
    EXPECT_EQ(row[2], "RIFFWEBP") << row.dump();
    EXPECT_EQ(row[3], 256) << row.dump();
    EXPECT_EQ(row[4], 256) << row.dump();
  }
}

// The boxes share position and size and differ only in the appended style; the last button has no
// style and is hidden through its parent alone.
TEST_F(ImageEngineGuiTest, VisibilityChecksSeeWhatTheTourMustSkip) {
  // Both options are needed: by default checkVisibility() ignores the visibility and opacity
  // properties and would report those two boxes as visible.
  const json out = eval_json(R"JS(
    const box = (style) => {
      const el = document.createElement('button');
      el.textContent = 'x';
      el.style.cssText = 'position: fixed; left: 10px; top: 10px; width: 40px; height: 40px;' + style;
      document.body.appendChild(el);
      return el;
    };
    const parent = document.createElement('div');
    parent.style.display = 'none';
    document.body.appendChild(parent);
    const inside = document.createElement('button');
    parent.appendChild(inside);
    const opts = { visibilityProperty: true, opacityProperty: true };
    const seen = {
      supported: typeof Element.prototype.checkVisibility === 'function',
      shown: box('').checkVisibility(opts),
      hidden: box('visibility: hidden').checkVisibility(opts),
      transparent: box('opacity: 0').checkVisibility(opts),
      undisplayedParent: inside.checkVisibility(opts),
    };
    return seen;
  )JS");
  EXPECT_EQ(out, json::parse(R"({"supported": true, "shown": true, "hidden": false,
                                 "transparent": false, "undisplayedParent": false})"))
      << out.dump();
}

}  // namespace
}  // namespace ravo

#endif
