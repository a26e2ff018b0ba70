#include "local_daemon/install_records.h"

#include <gtest/gtest.h>

namespace ravo::local_daemon {
namespace {

TEST(OutputTail, CutsWholeScalarsFromTheEnd) {
  struct Case {
    std::string text;
    std::size_t n;
    std::string want;
  };
  const Case cases[] = {
      {"  abc  ", 5, "abc"},
      {"abcdefgh", 5, "\u2026defgh"},
      {"\u00e9\u00e9\u00e9\u00e9\u00e9", 5, "\u00e9\u00e9\u00e9\u00e9\u00e9"},
      // A four-byte scalar right at the cut stays whole.
      {"ab\U0001F600cde", 4, "\u2026\U0001F600cde"},
      {"ab\U0001F600cde", 3, "\u2026cde"},
      {"", 5, ""},
      {"\n\t x \u3000", 0, "\u2026"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(output_tail(c.text, c.n), c.want) << c.text;
  }
}

TEST(InstallRecords, JsonWritersGiveExactBytes) {
  DaemonInstallOutcome outcome;
  push_install_step(outcome, "扫描本机", "shell: /bin/sh", true);
  push_install_step(outcome, "x\"y", "bad \xff byte", false);
  outcome.error = "boom";
  EXPECT_EQ(write_install_outcome_json(outcome),
            "{\"ok\":false,\"nodeId\":null,\"steps\":[{\"name\":\"扫描本机\",\"ok\":true,"
            "\"output\":\"shell: /bin/sh\"},{\"name\":\"x\\\"y\",\"ok\":false,\"output\":"
            "\"bad \xef\xbf\xbd byte\"}],\"error\":\"boom\"}");
  DaemonInstallOutcome good;
  good.ok = true;
  good.node_id = "n-1";
  EXPECT_EQ(write_install_outcome_json(good),
            "{\"ok\":true,\"nodeId\":\"n-1\",\"steps\":[],\"error\":null}");
  EXPECT_EQ(write_tool_info_json(std::nullopt), "null");
  EXPECT_EQ(write_tool_info_json(DaemonToolInfo{"/usr/bin/node", std::nullopt}),
            "{\"path\":\"/usr/bin/node\",\"version\":null}");
  EXPECT_EQ(format_tool_info(std::nullopt), "缺");
  EXPECT_EQ(format_tool_info(DaemonToolInfo{"/n", std::nullopt}), "? (/n)");
  EXPECT_EQ(format_tool_info(DaemonToolInfo{"/n", "22.13.0"}), "22.13.0 (/n)");
}

}  // namespace
}  // namespace ravo::local_daemon
