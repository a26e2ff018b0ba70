// The built program under a real display: it paints the embedded boot
// document, keeps WebKit's data where it belongs, and reports a missing
// display.
#include <gtest/gtest.h>

#include <filesystem>

#include "testing/run_binary.h"
#include "testing/temp_dir.h"

namespace ravo {
namespace {

namespace fs = std::filesystem;

std::vector<std::string> environment_for(const testing::TempDir& home, bool with_display) {
  std::vector<std::string> env = {
      "HOME=" + home.str(),
      "XDG_DATA_HOME=" + (home / "data").string(),
      "XDG_CACHE_HOME=" + (home / "cache").string(),
      "XDG_CONFIG_HOME=" + (home / "config").string(),
      "WEBKIT_DISABLE_COMPOSITING_MODE=1",
      "NO_AT_BRIDGE=1",
      "LANG=C.UTF-8",
      "RAVO_BENCH_FIRST_PAINT=1",
  };
  for (const char* name : {"PATH", "DBUS_SESSION_BUS_ADDRESS", "XAUTHORITY", "XDG_RUNTIME_DIR"})
    if (const char* v = getenv(name)) env.push_back(std::string(name) + "=" + v);
  if (with_display)
    if (const char* v = getenv("DISPLAY")) env.push_back(std::string("DISPLAY=") + v);
  return env;
}

TEST(ApplicationRun, WithoutADisplayEndsWith101) {
  testing::TempDir home;
  auto run = testing::run_binary({RAVO_BIN_DIR "/quillora-desktop"}, environment_for(home, false));
  ASSERT_TRUE(run.ok()) << run.error();
  EXPECT_EQ(run->exit_code(), 101);
  EXPECT_NE(run->err.find("error while running the application: cannot open display\n"),
            std::string::npos)
      << run->err;
}

TEST(ApplicationRun, PaintsTheBootDocumentAndWritesOnlyWebKitData) {
  testing::TempDir home;
  auto run = testing::run_binary({RAVO_BIN_DIR "/quillora-desktop"}, environment_for(home, true));
  ASSERT_TRUE(run.ok()) << run.error();
  EXPECT_EQ(run->exit_code(), 0) << run->err;
  EXPECT_EQ(run->out.rfind("RAVO_FIRST_PAINT ", 0), 0u) << run->out;
  EXPECT_TRUE(fs::is_directory(home / "data/top.pelmor.quillora.desktop/webview"));
  EXPECT_TRUE(fs::is_directory(home / "cache/top.pelmor.quillora.desktop/webview"));
  // Start-up starts nothing of the local subsystems.
  EXPECT_FALSE(fs::exists(home / ".ravo/app"));
  EXPECT_FALSE(fs::exists(home / "data/top.pelmor.quillora.desktop/hsts-storage.sqlite"));
}

}  // namespace
}  // namespace ravo
