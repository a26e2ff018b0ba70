// The pure rules of the machine scan and of the command arguments.
#include <gtest/gtest.h>

#include "local_daemon/daemon_identity.h"
#include "local_daemon/hub_target.h"
#include "local_daemon/terminal_text.h"
#include "local_daemon/tool_probe.h"

namespace ravo::local_daemon {
namespace {

TEST(TerminalText, StripsEscapesAndCarriageReturns) {
  struct Case {
    std::string in, out;
  };
  const Case cases[] = {
      {"\x1b[1;32m/usr/bin/node\x1b[0m\r\n", "/usr/bin/node\n"},
      {"a\x1b[", "a"},
      {"a\x1b[12", "a"},
      {"a\x1b"
       "b",
       "ab"},
      {"a\x1b", "a"},
      {"\x1b]0;title\x07x", "]0;title\x07x"},
      {"caf\xc3\xa9\x1b[31m!", "caf\xc3\xa9!"},
  };
  for (const auto& c : cases) EXPECT_EQ(strip_terminal_escapes(c.in), c.out) << c.in;
}

TEST(TerminalText, AbsolutePathLines) {
  struct Case {
    std::string text;
    bool want;
  };
  const Case cases[] = {
      {"/usr/bin/node", true}, {"/", true},     {"/a b", false}, {"/a\u00a0b", false},
      {"/a\u3000", false},     {"C:\\x", true}, {"c:/x", true},  {"C:\\", false},
      {"1:\\x", false},        {"node", false}, {"", false},     {"/bad\xff", true},
  };
  for (const auto& c : cases) EXPECT_EQ(is_absolute_path_line(c.text), c.want) << c.text;
}

TEST(ToolProbe, PathThenFirstVersionLine) {
  struct Case {
    std::string output;
    std::optional<DaemonToolInfo> want;
  };
  const Case cases[] = {
      {"/usr/bin/npm\n11.19.1\n", DaemonToolInfo{"/usr/bin/npm", "11.19.1"}},
      {"  /usr/bin/node  \nv22.13.0\n", DaemonToolInfo{"/usr/bin/node", "22.13.0"}},
      {"banner text\n/opt/n\nvvv1.2\n", DaemonToolInfo{"/opt/n", "1.2"}},
      // "vvv" then a digit without a dot, and a word, do not count.
      {"/opt/n\nvvv7\nversion 1.2\n", DaemonToolInfo{"/opt/n", std::nullopt}},
      {"\x1b[32m/opt/ravo\x1b[0m\r\n\x1b[1m2.3.0-preview.242\x1b[0m\r\n",
       DaemonToolInfo{"/opt/ravo", "2.3.0-preview.242"}},
      {"/opt/n\n1.2345678901234567890123456789012345678901\n",
       DaemonToolInfo{"/opt/n", std::nullopt}},
      {"no path here\n1.2.3\n", std::nullopt},
      {"", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(parse_tool_probe_output(c.output), c.want) << c.output;
}

TEST(HubTargetFromArgs, Table) {
  using O = std::optional<std::string>;
  struct Case {
    O url, token, network;
    std::optional<std::string> error;
    std::optional<DaemonHubTarget> want;
  };
  const Case cases[] = {
      {std::nullopt, "t", "n", std::nullopt, std::nullopt},
      {"  ", std::nullopt, std::nullopt, std::nullopt, std::nullopt},
      {"HTTP://hub", "t", std::nullopt, kBadHubUrlText, std::nullopt},
      {"ftp://hub", "t", std::nullopt, kBadHubUrlText, std::nullopt},
      {"http://hub", "   ", std::nullopt, kMissingTokenText, std::nullopt},
      {"http://hub", std::nullopt, std::nullopt, kMissingTokenText, std::nullopt},
      {" https://hub.example//  ", " tok ", "  ", std::nullopt,
       DaemonHubTarget{"https://hub.example", "tok", std::nullopt}},
      {"http://127.0.0.1:5/", "tok", " net-1 ", std::nullopt,
       DaemonHubTarget{"http://127.0.0.1:5", "tok", "net-1"}},
  };
  for (const auto& c : cases) {
    auto r = hub_target_from_args(c.url, c.token, c.network);
    if (c.error) {
      ASSERT_FALSE(r.ok()) << c.url.value_or("-");
      EXPECT_EQ(r.error(), *c.error);
      continue;
    }
    ASSERT_TRUE(r.ok()) << r.error();
    ASSERT_EQ(r->has_value(), c.want.has_value()) << c.url.value_or("-");
    if (c.want) {
      EXPECT_EQ((*r)->endpoint, c.want->endpoint);
      EXPECT_EQ((*r)->token, c.want->token);
      EXPECT_EQ((*r)->network_id, c.want->network_id);
    }
  }
}

TEST(Hostname, FirstNonBlankSourceTrimmed) {
  using O = std::optional<std::string>;
  struct Case {
    O computername, hostname_env, etc, command, want;
  };
  const Case cases[] = {
      {"   ", "box-1 ", "etc", "cmd", "box-1"},
      {std::nullopt, std::nullopt, "\n  etc-name\n", "cmd", "etc-name"},
      {std::nullopt, "", "  ", " cmd\n", "cmd"},
      {std::nullopt, std::nullopt, std::nullopt, std::nullopt, std::nullopt},
  };
  for (const auto& c : cases) {
    HostnameSources sources{.env = [&](const char* name) -> O {
                              return std::string(name) == "COMPUTERNAME" ? c.computername
                                                                         : c.hostname_env;
                            },
                            .etc_hostname = [&] { return c.etc; },
                            .hostname_command = [&] { return c.command; }};
    EXPECT_EQ(resolve_hostname(sources), c.want);
  }
}

}  // namespace
}  // namespace ravo::local_daemon
