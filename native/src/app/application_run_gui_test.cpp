// The built program under a real display: it paints the embedded boot
// document, keeps WebKit's data where it belongs, reports a missing display,
// and stays one process per session.
//
// Every launch gets a session bus of its own (dbus-run-session): on a shared
// one, programs started by tests running side by side would find each other
// and hand over to the first.

// Only a build with the window host has a window to show.
#if RAVO_WITH_GUI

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
  for (const char* name : {"PATH", "XAUTHORITY", "XDG_RUNTIME_DIR"})
    if (const char* v = getenv(name)) env.push_back(std::string(name) + "=" + v);
  if (with_display)
    if (const char* v = getenv("DISPLAY")) env.push_back(std::string("DISPLAY=") + v);
  return env;
}

// The environment of a launch whose window a test looks at: the program
// stays up instead of ending at its first paint.
std::vector<std::string> windowed_environment_for(const testing::TempDir& home) {
  std::vector<std::string> env = environment_for(home, true);
  std::erase(env, std::string("RAVO_BENCH_FIRST_PAINT=1"));
  return env;
}

// A shell command that prints the id of the first visible window titled Ravo
// of the process whose id the shell variable `pid_variable` holds.
std::string find_ravo_window(const std::string& pid_variable) {
  return "timeout 20 xdotool search --all --sync --onlyvisible --pid \"$" + pid_variable +
         "\" --name '^Ravo$' | head -n 1";
}

// `argv` on a session bus of its own. What the bus and the services it
// starts print goes to standard error, so that standard output stays the
// program's own.
std::vector<std::string> on_private_bus(std::vector<std::string> argv) {
  argv.insert(argv.begin(),
              {"sh", "-c",
               "exec dbus-run-session -- sh -c 'exec \"$@\" 1>&3 3>&-' sh \"$@\" 3>&1 1>&2", "sh"});
  return argv;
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
  auto run = testing::run_binary(on_private_bus({RAVO_BIN_DIR "/quillora-desktop"}),
                                 environment_for(home, true));
  ASSERT_TRUE(run.ok()) << run.error();
  EXPECT_EQ(run->exit_code(), 0) << run->err;
  EXPECT_EQ(run->out.rfind("RAVO_FIRST_PAINT ", 0), 0u) << run->out;
  EXPECT_TRUE(fs::is_directory(home / "data/top.pelmor.quillora.desktop/webview"));
  EXPECT_TRUE(fs::is_directory(home / "cache/top.pelmor.quillora.desktop/webview"));
  // Start-up starts nothing of the local subsystems.
  EXPECT_FALSE(fs::exists(home / ".ravo/app"));
  EXPECT_FALSE(fs::exists(home / "data/top.pelmor.quillora.desktop/hsts-storage.sqlite"));
}

// GTK's own --display names the display; WebKit's processes, which read
// DISPLAY, must be handed the same one (here DISPLAY is unset).
TEST(ApplicationRun, PaintsOnTheDisplayGivenOnTheCommandLine) {
  const char* display = getenv("DISPLAY");
  ASSERT_NE(display, nullptr);
  testing::TempDir home;
  auto run = testing::run_binary(
      on_private_bus({RAVO_BIN_DIR "/quillora-desktop", std::string("--display=") + display}),
      environment_for(home, false));
  ASSERT_TRUE(run.ok()) << run.error();
  EXPECT_EQ(run->exit_code(), 0) << run->err;
  EXPECT_EQ(run->out.rfind("RAVO_FIRST_PAINT ", 0), 0u) << run->out;
}

TEST(ApplicationRun, MapsTheMainWindowTitledRavoAt1200By800) {
  testing::TempDir home;
  std::vector<std::string> env = windowed_environment_for(home);
  // Other tests' windows share this display: find the program's own by its
  // process id, then read its geometry; the program is stopped either way.
  const std::string script =
      "\"$0\" & pid=$!\n"
      // A window GTK replaces while it maps may be gone by the time it is
      // read: look again until one answers.
      "for try in $(seq 20); do\n"
      "  id=$(" +
      find_ravo_window("pid") +
      ")\n"
      "  if [ -n \"$id\" ] && info=$(xwininfo -id \"$id\" 2>/dev/null) &&\n"
      "     props=$(xprop -id \"$id\" WM_NAME WM_NORMAL_HINTS 2>/dev/null); then\n"
      "    printf '%s\\n%s\\n' \"$info\" \"$props\"; break\n"
      "  fi\n"
      "  sleep 0.2\n"
      "done\n"
      "kill \"$pid\"; wait \"$pid\" 2>/dev/null; exit 0\n";
  auto run = testing::run_binary(
      on_private_bus({"bash", "-c", script, RAVO_BIN_DIR "/quillora-desktop"}), env);
  ASSERT_TRUE(run.ok()) << run.error();
  for (const char* line : {"Width: 1200\n", "Height: 800\n", "WM_NAME(STRING) = \"Ravo\"",
                           "program specified minimum size: 420 by 600"})
    EXPECT_NE(run->out.find(line), std::string::npos) << line << " in:\n" << run->out << run->err;
}

// A second launch on the same session bus opens nothing of its own: it
// ends with 0 and the first program presents its main window again (here
// unmapped beforehand, since Xvfb has no window manager to minimise it),
// under the second launch's startup-notification id.
TEST(ApplicationRun, ASecondLaunchPresentsTheFirstWindowAndEnds) {
  testing::TempDir home;
  std::vector<std::string> env = windowed_environment_for(home);
  const std::string script =
      "\"$0\" & first=$!\n"
      // A loaded machine may take long to map the first window, and a window
      // GTK replaces while it maps may be gone: look again until one answers.
      "for try in $(seq 6); do\n"
      "  id=$(" +
      find_ravo_window("first") +
      ")\n"
      "  [ -n \"$id\" ] && xwininfo -id \"$id\" >/dev/null 2>&1 && break\n"
      "  id=\n"
      "done\n"
      "if [ -z \"$id\" ]; then echo 'no first window'; kill \"$first\"; exit 0; fi\n"
      "xdotool windowunmap --sync \"$id\"\n"
      "xwininfo -id \"$id\" | grep 'Map State' | sed 's/^ */before: /'\n"
      // A bus of its own starts the desktop portal afresh, which can wait
      // 25 s for a secret service that never comes; calls to it wait as long.
      "DESKTOP_STARTUP_ID=second-launch_TIME0 timeout 60 \"$0\"; echo \"second launch: $?\"\n"
      "for try in $(seq 100); do\n"
      "  xwininfo -id \"$id\" | grep -q IsViewable && break\n"
      "  sleep 0.1\n"
      "done\n"
      "xwininfo -id \"$id\" | grep 'Map State' | sed 's/^ */after: /'\n"
      "xprop -id \"$id\" _NET_STARTUP_ID\n"
      "shown=$(xdotool search --all --onlyvisible --pid \"$first\" --name '^Ravo$' | wc -l)\n"
      "echo \"first windows: $shown\"\n"
      "if kill \"$first\"; then echo 'first still running'; fi\n"
      "wait \"$first\" 2>/dev/null; exit 0\n";
  auto run = testing::run_binary(
      on_private_bus({"bash", "-c", script, RAVO_BIN_DIR "/quillora-desktop"}), env);
  ASSERT_TRUE(run.ok()) << run.error();
  for (const char* line :
       {"before: Map State: IsUnMapped\n", "second launch: 0\n", "after: Map State: IsViewable\n",
        "_NET_STARTUP_ID(UTF8_STRING) = \"second-launch_TIME0\"\n", "first windows: 1\n",
        "first still running\n"})
    EXPECT_NE(run->out.find(line), std::string::npos) << line << " in:\n" << run->out << run->err;
}

}  // namespace
}  // namespace ravo

#endif
