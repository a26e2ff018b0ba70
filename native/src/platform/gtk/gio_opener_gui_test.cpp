// GioOpener in a sandbox of its own: a child run of this binary whose XDG
// directories hold only a recording handler (GLib reads them once per
// process, hence the child), and a fake file manager on the test bus.
#include "platform/gtk/gio_opener.h"

#include <dirent.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <future>
#include <sstream>
#include <thread>

#include <gtest/gtest.h>

#include "platform/gtk/fake_desktop_bus.h"
#include "testing/temp_dir.h"

namespace ravo::platform::gtk {
namespace {

namespace fs = std::filesystem;
using testing::FakeDesktopBus;

constexpr char kSandboxVariable[] = "RAVO_OPENER_SANDBOX";

void write_file(const fs::path& path, const std::string& text,
                fs::perms perms = fs::perms::owner_read | fs::perms::owner_write) {
  fs::create_directories(path.parent_path());
  std::ofstream(path) << text;
  fs::permissions(path, perms);
}

std::vector<std::string> recorded() {
  std::ifstream in(std::getenv("RECORD_FILE"));
  std::vector<std::string> lines;
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

bool wait_for_records(std::size_t n) {
  return FakeDesktopBus::iterate_until([&] { return recorded().size() >= n; }, 10000);
}

// Children of this process that are still there (running or unreaped).
std::size_t child_count() {
  std::size_t count = 0;
  for (const auto& task : fs::directory_iterator("/proc/self/task")) {
    std::ifstream in(task.path() / "children");
    for (std::string pid; in >> pid;) ++count;
  }
  return count;
}

// Runs a blocking call off the test thread while the test thread serves
// the fake bus.
template <typename F>
Result<void> off_thread(F f) {
  auto done = std::async(std::launch::async, f);
  FakeDesktopBus::iterate_until(
      [&] { return done.wait_for(std::chrono::seconds(0)) == std::future_status::ready; }, 15000);
  return done.get();
}

bool in_sandbox(const char* variant) {
  const char* value = std::getenv(kSandboxVariable);
  return value != nullptr && std::string_view(value) == variant;
}

// Disabled: run only by GioOpenerGuiTest, in its sandboxed child.
TEST(GioOpenerSandboxed, DISABLED_WithAHandler) {
  if (!in_sandbox("handler")) GTEST_SKIP() << "runs inside GioOpenerGuiTest";
  GioOpener opener;
  for (const char* url : {"https://h/p?q=1", "HTTPS://H/", "mailto:a@b"}) {
    EXPECT_TRUE(opener.open_url(url).ok()) << url;
  }
  ASSERT_TRUE(wait_for_records(3));
  // Each open starts a handler process of its own, and they append in the
  // order they happen to run: what counts is that each URL arrived once, as given.
  std::vector<std::string> urls = recorded();
  std::sort(urls.begin(), urls.end());
  EXPECT_EQ(urls, (std::vector<std::string>{"HTTPS://H/", "https://h/p?q=1", "mailto:a@b"}));

  for (const char* url : {"file:///etc/passwd", "javascript:alert(1)", "ftp://h/"}) {
    auto opened = opener.open_url(url);
    ASSERT_FALSE(opened.ok()) << url;
    EXPECT_EQ(opened.error(), fmt::format("Not allowed to open url {}", url));
  }
  // GIO knows no tel: handler here and PATH has no xdg-open.
  auto tel = opener.open_url("tel:1");
  ASSERT_FALSE(tel.ok());
  EXPECT_EQ(tel.error(), "Failed to execute child process “xdg-open” (No such file or directory)");

  const fs::path odd = fs::path(std::getenv("SANDBOX")) / "dir with space#x" / "a b%20.txt";
  write_file(odd, "x");
  ASSERT_TRUE(opener.open_path(odd.string()).ok());
  ASSERT_TRUE(wait_for_records(4));
  EXPECT_EQ(recorded().back(), odd.string());

  // Reveal: the file manager gets the file's URI; without one, the folder opens.
  {
    FakeDesktopBus bus;
    ASSERT_TRUE(bus.serve_file_manager());
    ASSERT_TRUE(off_thread([&] { return opener.reveal(odd.string()); }).ok());
    ASSERT_EQ(bus.show_items_calls().size(), 1u);
    std::unique_ptr<gchar, decltype(&g_free)> uri(g_filename_to_uri(odd.c_str(), nullptr, nullptr),
                                                  g_free);
    EXPECT_EQ(bus.show_items_calls()[0].uris, std::vector<std::string>{uri.get()});
    EXPECT_EQ(bus.show_items_calls()[0].startup_id, "");
  }
  ASSERT_TRUE(off_thread([&] { return opener.reveal(odd.string()); }).ok());
  ASSERT_TRUE(wait_for_records(5));
  EXPECT_EQ(recorded().back(), odd.parent_path().string());
  ASSERT_TRUE(off_thread([&] { return opener.reveal(odd.parent_path().string()); }).ok());
  ASSERT_TRUE(wait_for_records(6));
  EXPECT_EQ(recorded().back(), odd.parent_path().string());
  EXPECT_FALSE(opener.reveal("/no/such/file").ok());

  for (int i = 0; i < 20; ++i) ASSERT_TRUE(opener.open_url("https://h/" + std::to_string(i)).ok());
  ASSERT_TRUE(wait_for_records(26));
  EXPECT_TRUE(FakeDesktopBus::iterate_until([] { return child_count() == 0; }, 5000))
      << child_count();
}

TEST(GioOpenerSandboxed, DISABLED_WithoutAHandler) {
  if (!in_sandbox("none")) GTEST_SKIP() << "runs inside GioOpenerGuiTest";
  GioOpener opener;
  // A stub xdg-open on PATH takes what GIO has no handler for.
  ASSERT_TRUE(opener.open_url("https://h/x y").ok());
  ASSERT_TRUE(wait_for_records(1));
  EXPECT_EQ(recorded(), (std::vector<std::string>{"https://h/x y"}));

  setenv("PATH", std::getenv("EMPTY_DIR"), 1);
  EXPECT_EQ(opener.open_url("https://h/").error(),
            "Failed to execute child process “xdg-open” (No such file or directory)");
  EXPECT_TRUE(FakeDesktopBus::iterate_until([] { return child_count() == 0; }, 5000));
}

// Both ways of launching keep what our start-up injected from the child,
// and nothing else.
void expect_injected_variables_dropped() {
  setenv("RAVO_RECORD_ENV", "1", 1);
  setenv("RAVO_INJECTED", "1", 1);
  setenv("RAVO_USERS", "1", 1);
  GioOpener opener({"RAVO_INJECTED"});
  ASSERT_TRUE(opener.open_url("https://h/env").ok());
  ASSERT_TRUE(wait_for_records(2));
  EXPECT_EQ(recorded(), (std::vector<std::string>{"https://h/env", "env unset/1"}));
  EXPECT_STREQ(std::getenv("RAVO_INJECTED"), "1");
}

TEST(GioOpenerSandboxed, DISABLED_HandlerWithoutInjectedVariables) {
  if (!in_sandbox("handler")) GTEST_SKIP() << "runs inside GioOpenerGuiTest";
  expect_injected_variables_dropped();
}

TEST(GioOpenerSandboxed, DISABLED_XdgOpenWithoutInjectedVariables) {
  if (!in_sandbox("none")) GTEST_SKIP() << "runs inside GioOpenerGuiTest";
  expect_injected_variables_dropped();
}

void run_sandboxed(const std::string& variant, const std::string& test, const fs::path& root,
                   bool with_handler) {
  const fs::path recorder = root / "recorder.sh";
  // With RAVO_RECORD_ENV set it records two variables as well, as
  // "env <injected>/<user's>".
  write_file(
      recorder,
      "#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\" >> \"$RECORD_FILE\"; done\n"
      "if [ -n \"$RAVO_RECORD_ENV\" ]; then printf 'env %s/%s\\n' \"${RAVO_INJECTED-unset}\" "
      "\"${RAVO_USERS-unset}\" >> \"$RECORD_FILE\"; fi\n",
      fs::perms::owner_all);
  const fs::path data = root / "data", config = root / "config", empty = root / "empty",
                 bin = root / "bin";
  fs::create_directories(empty);
  fs::create_directories(data);
  fs::create_directories(config);
  if (with_handler) {
    write_file(
        data / "applications" / "ravo-test-opener.desktop",
        "[Desktop Entry]\nType=Application\nName=Recorder\nExec=" + recorder.string() +
            " %u\nMimeType=x-scheme-handler/http;x-scheme-handler/https;x-scheme-handler/mailto;"
            "text/plain;inode/directory;\nNoDisplay=true\n");
    write_file(
        config / "mimeapps.list",
        "[Default Applications]\nx-scheme-handler/http=ravo-test-opener.desktop\n"
        "x-scheme-handler/https=ravo-test-opener.desktop\n"
        "x-scheme-handler/mailto=ravo-test-opener.desktop\ntext/plain=ravo-test-opener.desktop\n"
        "inode/directory=ravo-test-opener.desktop\n");
  } else {
    fs::create_directories(bin);
    fs::copy_file(recorder, bin / "xdg-open");
  }
  gchar** env = g_get_environ();
  auto set = [&](const char* name, const std::string& value) {
    env = g_environ_setenv(env, name, value.c_str(), TRUE);
  };
  set(kSandboxVariable, variant);
  set("SANDBOX", root.string());
  set("RECORD_FILE", (root / "record.txt").string());
  set("XDG_DATA_HOME", data.string());
  set("XDG_CONFIG_HOME", config.string());
  set("XDG_DATA_DIRS", empty.string());
  set("EMPTY_DIR", empty.string());
  // Never the system's xdg-open: it would start a real browser.
  set("PATH", with_handler ? empty.string() : bin.string());
  const std::string self = fs::read_symlink("/proc/self/exe").string();
  const std::string filter = "--gtest_filter=GioOpenerSandboxed." + test;
  const gchar* argv[] = {self.c_str(), filter.c_str(), "--gtest_also_run_disabled_tests", nullptr};
  gchar* out = nullptr;
  gint status = 0;
  GError* error = nullptr;
  ASSERT_TRUE(g_spawn_sync(nullptr, const_cast<gchar**>(argv), env, G_SPAWN_STDERR_TO_DEV_NULL,
                           nullptr, nullptr, &out, nullptr, &status, &error));
  g_strfreev(env);
  std::string output = out;
  g_free(out);
  EXPECT_TRUE(g_spawn_check_wait_status(status, nullptr)) << output;
  EXPECT_NE(output.find("[  PASSED  ] 1 test"), std::string::npos) << output;
}

TEST(GioOpenerGuiTest, OpensThroughTheDefaultHandler) {
  ravo::testing::TempDir dir;
  run_sandboxed("handler", "DISABLED_WithAHandler", dir.path(), true);
}

TEST(GioOpenerGuiTest, FallsBackToXdgOpen) {
  ravo::testing::TempDir dir;
  run_sandboxed("none", "DISABLED_WithoutAHandler", dir.path(), false);
}

TEST(GioOpenerGuiTest, LaunchedProgramsDoNotInheritInjectedVariables) {
  const std::pair<const char*, const char*> variants[] = {
      {"handler", "DISABLED_HandlerWithoutInjectedVariables"},
      {"none", "DISABLED_XdgOpenWithoutInjectedVariables"}};
  for (const auto& [variant, test] : variants) {
    SCOPED_TRACE(variant);
    ravo::testing::TempDir dir;
    run_sandboxed(variant, test, dir.path(), std::string_view(variant) == "handler");
  }
}

}  // namespace
}  // namespace ravo::platform::gtk
