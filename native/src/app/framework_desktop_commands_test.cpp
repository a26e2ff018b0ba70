// The desktop modules behind the permission check, against the headless
// desktop: argument shapes and errors, answers that arrive later (dialogs,
// the blocking pool), and the image checks that run before decoding.
#include "app/framework_desktop_commands.h"

#include <png.h>

#include <thread>

#include <gtest/gtest.h>

#include "app/app_handle.h"
#include "app/bindings_test_fixture.h"
#include "common/executor.h"
#include "desktop/tray_model_state.h"
#include "platform/headless/headless_platform.h"

namespace ravo {
namespace {

// Runs the command function against headless services and hands each test the answer. The members
// are built in the order they are declared, so `app_` must stay after the desktop, tray model and
// executor it is made from; it is also destroyed before them.
class FrameworkDesktopCommandsTest : public ::testing::Test {
 protected:
  FrameworkDesktopCommandsTest()
      : executor_(1, 1), app_(testing::headless_app_handle(desktop_, tray_model_, executor_)) {}

  // Sends the call and returns its one answer, waiting for a later one.
  Answer call(std::string_view name, Payload payload, std::string label = "main") {
    // A call the module does not take is answered here, so that it still
    // has its one answer; the tests read `handled_`.
    return testing::one_answer(desktop_, std::string(name), std::move(payload), label,
                               [this](Invocation& invocation) {
                                 // Kept in a member because the test gets back only the Answer,
                                 // and the "<not handled>" failure below would otherwise be the
                                 // sole sign that the call was declined.
                                 handled_ = answer_desktop_command(app_, invocation);
                                 if (!handled_)
                                   invocation.respond(Answer::failure("<not handled>"));
                                 // True in both cases, since by now the call has been taken by the
                                 // module or answered just above.
                                 return true;
                               });
  }
  Answer call_json(std::string_view name, std::string_view json_text, std::string label = "main") {
    // Text that does not parse is a mistake in the test itself, so it is reported together with
    // the text before the payload is used.
    auto payload = Payload::parse_json(json_text);
    EXPECT_TRUE(payload.ok()) << json_text;
    return call(name, payload.release_value(), std::move(label));
  }

  platform::headless::HeadlessPlatform desktop_;
  desktop::TrayModelState tray_model_;
  Executor executor_;
  AppHandle app_;
  bool handled_ = false;
};

// Builds the expected argument error: the key "path" and the command "opener|reveal_item_in_dir"
// give "invalid args `path` for command `opener|reveal_item_in_dir`: " followed by the reason.
std::string frame(std::string_view key, std::string_view command, std::string_view reason) {
  return fmt::format("invalid args `{}` for command `{}`: {}", key, command, reason);
}

TEST_F(FrameworkDesktopCommandsTest, OnlyItsOwnCommandsAreTaken) {
  // Near misses: unknown commands of modules that are handled, modules that are not, a name
  // without the "plugin:" prefix, and "plugin:dialog", whose key "dialog" matches no entry because
  // the command part is absent.
  for (std::string_view name :
       {"plugin:notification|cancel", "plugin:tray|new", "plugin:opener|open_path",
        "plugin:image|from_path", "tray_update", "plugin:dialog"}) {
    (void)call_json(name, "{}");
    EXPECT_FALSE(handled_) << name;
  }
}

TEST_F(FrameworkDesktopCommandsTest, OpenerChecksSchemesAndAbsolutePaths) {
  struct Case {
    std::string name;
    std::string payload;
    std::string error;  // empty: answered null
  };
  // The upper-case address shows that the scheme is matched without regard to case. The javascript
  // case needs the delimiter j because its text contains a parenthesis followed by a quote, which
  // would end a plain raw string early.
  const std::vector<Case> cases = {
      {"plugin:opener|open_url", R"({"url":"https://h/p?q=1"})", ""},
      {"plugin:opener|open_url", R"({"url":"HTTPS://H/"})", ""},
      {"plugin:opener|open_url", R"({"url":"mailto:a@b"})", ""},
      {"plugin:opener|open_url", R"({"url":"file:///etc/passwd"})",
       "Not allowed to open url file:///etc/passwd"},
      {"plugin:opener|open_url", R"j({"url":"javascript:alert(1)"})j",
       "Not allowed to open url javascript:alert(1)"},
      {"plugin:opener|open_url", R"({})",
       frame("url", "opener|open_url", "command opener|open_url missing required key url")},
      {"plugin:opener|reveal_item_in_dir", R"({"path":"/tmp/a b.txt"})", ""},
      {"plugin:opener|reveal_item_in_dir", R"({"path":"a/b.txt"})",
       frame("path", "opener|reveal_item_in_dir", "path must be absolute")},
      {"plugin:opener|reveal_item_in_dir", R"({"path":""})",
       frame("path", "opener|reveal_item_in_dir", "path must be absolute")},
  };
  for (const Case& c : cases) {
    Answer a = call_json(c.name, c.payload);
    if (c.error.empty()) {
      EXPECT_TRUE(a.ok()) << c.payload << ": " << a.error_text();
      EXPECT_EQ(a.body(), "null");
    } else {
      EXPECT_EQ(a.error_text(), c.error) << c.payload;
    }
  }
  // The accepted addresses arrive in call order and with their spelling unchanged; the refused
  // file and javascript ones are absent, so they were stopped before the opener.
  EXPECT_EQ(desktop_.opener.opened_urls(),
            (std::vector<std::string>{"https://h/p?q=1", "HTTPS://H/", "mailto:a@b"}));
  EXPECT_EQ(desktop_.opener.revealed(), (std::vector<std::string>{"/tmp/a b.txt"}));

  // A failure raised in the pool job must come back word for word, without the "invalid args"
  // frame that argument errors carry.
  desktop_.opener.failures().fail("reveal", "无法在文件夹中显示该文件：gone");
  EXPECT_EQ(call_json("plugin:opener|reveal_item_in_dir", R"({"path":"/x"})").error_text(),
            "无法在文件夹中显示该文件：gone");
}

TEST_F(FrameworkDesktopCommandsTest, GrantsAreChecked) {
  // The arguments are valid, so the webview label is the only reason for the refusal.
  EXPECT_EQ(call_json("plugin:opener|open_url", R"({"url":"https://h/"})", "intruder").error_text(),
            "Command opener|open_url not allowed by ACL");
  EXPECT_EQ(call_json("plugin:notification|notify", R"({"title":"t"})", "intruder").error_text(),
            "Command notification|notify not allowed by ACL");
  // An error text alone would not prove that nothing happened, so the services are checked for
  // side effects as well.
  EXPECT_TRUE(desktop_.opener.opened_urls().empty());
  EXPECT_TRUE(desktop_.notifier.posted().empty());
}

TEST_F(FrameworkDesktopCommandsTest, DialogsAnswerTheChoiceOrNull) {
  // The scripted path stands for the user's choice; it is the answer whatever default the dialog
  // was offered.
  desktop_.dialogs.script_save("/home/u/Downloads/a.png");
  Answer a = call_json("plugin:dialog|save", R"({"title":"保存 a.png","defaultPath":"a.png"})");
  EXPECT_EQ(a.body(), R"("/home/u/Downloads/a.png")");
  ASSERT_EQ(desktop_.dialogs.save_requests().size(), 1u);
  EXPECT_EQ(desktop_.dialogs.save_requests()[0].title, "保存 a.png");
  ASSERT_TRUE(desktop_.dialogs.save_requests()[0].default_path.has_value());
  // Only the two ends are compared because the folder between them depends on the machine;
  // together they show that the bare "a.png" was made absolute.
  EXPECT_TRUE(desktop_.dialogs.save_requests()[0].default_path->ends_with("/a.png"));
  EXPECT_TRUE(desktop_.dialogs.save_requests()[0].default_path->starts_with("/"));

  EXPECT_EQ(call_json("plugin:dialog|save", "{}").body(), "null");  // nothing scripted: cancelled

  desktop_.dialogs.script_open(std::vector<std::string>{"/w"});
  EXPECT_EQ(
      call_json("plugin:dialog|open", R"({"title":"选择节点工作目录","directory":true})").body(),
      R"("/w")");
  // The flag has to reach the dialog itself, which the answer "/w" alone would not show.
  EXPECT_TRUE(desktop_.dialogs.open_requests().back().directory);
  desktop_.dialogs.script_open(std::vector<std::string>{"/a", "/b"});
  EXPECT_EQ(call_json("plugin:dialog|open", R"({"multiple":true})").body(), R"(["/a","/b"])");
  // The script from the call before has been used up, so the same request now counts as cancelled
  // and answers null, not an empty array.
  EXPECT_EQ(call_json("plugin:dialog|open", R"({"multiple":true})").body(), "null");

  // The string "yes" is not converted to true; the error names both the type found and the type
  // expected.
  EXPECT_EQ(call_json("plugin:dialog|open", R"({"directory":"yes"})").error_text(),
            frame("directory", "dialog|open", "invalid type: string \"yes\", expected a boolean"));
}

std::string encode_png(std::uint32_t w, std::uint32_t h) {
  // Four bytes per RGBA pixel, all 0x5a, so the result does not depend on channel order. The
  // braces widen `w` before the multiplication, which keeps the product out of 32-bit arithmetic.
  std::vector<std::uint8_t> pixels(std::size_t{w} * h * 4, 0x5a);
  png_image png{};
  png.version = PNG_IMAGE_VERSION;
  png.width = w;
  png.height = h;
  png.format = PNG_FORMAT_RGBA;
  png_alloc_size_t size = 0;
  // With a null buffer libpng writes nothing and only reports the size needed; the second call
  // then fills a string of that size.
  EXPECT_NE(png_image_write_to_memory(&png, nullptr, &size, 0, pixels.data(), 0, nullptr), 0);
  std::string out(size, '\0');
  EXPECT_NE(png_image_write_to_memory(&png, out.data(), &size, 0, pixels.data(), 0, nullptr), 0);
  // The second call stores the number of bytes written in `size`, so the string is cut to the real
  // length of the image.
  out.resize(size);
  return out;
}

TEST_F(FrameworkDesktopCommandsTest, WriteImageTakesCheckedPngBytes) {
  Answer a = call("plugin:clipboard-manager|write_image", Payload::bytes(encode_png(3, 2)));
  EXPECT_EQ(a.body(), "null") << a.error_text();
  ASSERT_EQ(desktop_.clipboard.images().size(), 1u);
  EXPECT_EQ(desktop_.clipboard.images()[0].width, 3u);
  // 3 by 2 pixels of 4 bytes make 24 bytes. Comparing them all shows that the image survived
  // encoding, decoding and the step to the main thread.
  EXPECT_EQ(desktop_.clipboard.images()[0].pixels, std::vector<std::uint8_t>(24, 0x5a));

  std::string bomb = encode_png(1, 1);
  // Fifty bytes hold the 8-byte signature and the 25-byte header chunk but not a whole image, so
  // the size has to be refused from the header alone.
  bomb.resize(50);
  for (int i = 0; i < 2; ++i) {  // 100,000 by 100,000
    // Width starts at byte 16, after the signature, chunk length and chunk type, and height at
    // byte 20. Both are big-endian: 0x000186a0 is 100,000. At 4 bytes a pixel the decoded image
    // would take 40 GB.
    for (int b = 0; b < 4; ++b) bomb[16 + i * 4 + b] = "\x00\x01\x86\xa0"[b];
  }
  EXPECT_EQ(call("plugin:clipboard-manager|write_image", Payload::bytes(bomb)).error_text(),
            "image too large");
  EXPECT_EQ(call("plugin:clipboard-manager|write_image", Payload::bytes("\xff\xd8\xff\xe0 jpeg"))
                .error_text(),
            "image is not a PNG");
  // A JSON payload carries no bytes at all, yet must give the same text as bytes of another
  // format.
  EXPECT_EQ(call_json("plugin:clipboard-manager|write_image", "{}").error_text(),
            "image is not a PNG");
  // The image is valid this time, so the error comes from the last step, the clipboard write on
  // the main thread.
  desktop_.clipboard.failures().fail("write_image", "clipboard refused");
  EXPECT_EQ(
      call("plugin:clipboard-manager|write_image", Payload::bytes(encode_png(1, 1))).error_text(),
      "clipboard refused");
  // Still the one image from the first call: neither the rejected payloads nor the refused write
  // left anything behind.
  EXPECT_EQ(desktop_.clipboard.images().size(), 1u);
}

TEST_F(FrameworkDesktopCommandsTest, NotificationTrio) {
  EXPECT_EQ(call_json("plugin:notification|is_permission_granted", "{}").body(), "true");
  EXPECT_EQ(call_json("plugin:notification|request_permission", "{}").body(), R"("granted")");
  EXPECT_EQ(call_json("plugin:notification|notify", R"({"title":"t","body":"b"})").body(), "null");
  EXPECT_EQ(call_json("plugin:notification|notify", R"({"title":"only"})").body(), "null");
  // Read before the failing call below, so the two entries are those of the two accepted
  // notifications, in order.
  auto posted = desktop_.notifier.posted();
  ASSERT_EQ(posted.size(), 2u);
  EXPECT_EQ(posted[0].title, "t");
  EXPECT_EQ(posted[0].body, "b");
  EXPECT_EQ(posted[0].app_name, "Ravo");
  // An absent body is posted as an empty string, whereas an absent title, checked next, is an
  // error.
  EXPECT_EQ(posted[1].body, "");
  EXPECT_EQ(call_json("plugin:notification|notify", R"({"body":"b"})").error_text(),
            frame("title", "notification|notify",
                  "command notification|notify missing required key title"));
}

}  // namespace
}  // namespace ravo
