#include "local_daemon/release_version.h"

#include <gtest/gtest.h>

namespace ravo::local_daemon {
namespace {

struct ParseCase {
  const char* text;
  std::optional<ReleaseVersion> want;
};

TEST(ReleaseVersion, ParsesTheAcceptedFormsAndRefusesTheRest) {
  const ParseCase cases[] = {
      {"0.9.0-preview.128", ReleaseVersion{0, 9, 0, 128}},
      {"v0.9.0-preview.128", ReleaseVersion{0, 9, 0, 128}},
      {"vv0.9.0-preview.128", ReleaseVersion{0, 9, 0, 128}},
      {" \t0.9.0-preview.128\u3000", ReleaseVersion{0, 9, 0, 128}},
      {"0.9.0", ReleaseVersion{0, 9, 0, kNoPreview}},
      {"1.2.3+build.7", ReleaseVersion{1, 2, 3, kNoPreview}},
      {"1.2.3-preview.5+build.7", ReleaseVersion{1, 2, 3, 5}},
      {"01.002.3", ReleaseVersion{1, 2, 3, kNoPreview}},
      {"4294967295.0.0", ReleaseVersion{4294967295u, 0, 0, kNoPreview}},
      {"1.2", std::nullopt},
      {"1.2.3.4", std::nullopt},
      {"1..3", std::nullopt},
      {"1.2.3-", std::nullopt},
      {"1.2.3-beta.1", std::nullopt},
      {"1.2.3-rc.2", std::nullopt},
      {"1.2.3-preview", std::nullopt},
      {"1.2.3-preview.", std::nullopt},
      {"1.2.3-Preview.1", std::nullopt},
      {"1.2.3-preview.1.2", std::nullopt},
      {"1.2.3-preview.5-x", std::nullopt},
      {"1.2.3-preview.+5", std::nullopt},
      {"+1.2.3", std::nullopt},
      {"1.+2.3", std::nullopt},
      {"V1.2.3", std::nullopt},
      {"4294967296.0.0", std::nullopt},
      {"1.2.3-preview.4294967296", std::nullopt},
      {"", std::nullopt},
      {"unknown", std::nullopt},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(parse_release_version(c.text), c.want) << c.text;
  }
}

TEST(ReleaseVersion, OrdersFieldByFieldWithReleasesAfterTheirPreviews) {
  auto v = [](const char* t) { return parse_release_version(t).value(); };
  EXPECT_GT(v("0.9.0"), v("0.9.0-preview.999"));
  EXPECT_GT(v("0.9.1-preview.1"), v("0.9.0"));
  EXPECT_LT(v("0.9.0-preview.127"), v(kMinHubVersion.data()));
  EXPECT_EQ(v("0.9.0-preview.128"), v(kMinHubVersion.data()));
  EXPECT_GT(v("0.10.0-preview.1"), v(kMinHubVersion.data()));
  EXPECT_EQ(v("1.2.3-preview.4294967295"), v("1.2.3"));
}

TEST(ReleaseVersion, PinTest) {
  struct Case {
    std::optional<DaemonToolInfo> tool;
    bool want;
  };
  auto tool = [](std::optional<std::string> version) {
    return std::optional<DaemonToolInfo>(DaemonToolInfo{"/p/bin/ravo", std::move(version)});
  };
  const Case cases[] = {
      {tool("2.3.0-preview.242"), true},
      {tool("2.3.0"), true},
      {tool("2.3.0-preview.241"), false},
      {tool("2.2.9"), false},
      {tool(std::nullopt), false},
      {tool("2.3.0-rc.1"), false},
      {std::nullopt, false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(version_satisfies_pin(c.tool, kCliPackageSpec), c.want)
        << (c.tool && c.tool->version ? *c.tool->version : "none");
  }
  EXPECT_EQ(package_spec_version(kAgentNodePackageSpec), "2.5.0-preview.210");
  EXPECT_EQ(package_spec_version("plain"), "plain");
}

TEST(ReleaseVersion, NodeVersionSupported) {
  struct Case {
    std::optional<std::string> version;
    bool want;
  };
  const Case cases[] = {
      {"v22.13.0", true},    {"22.13", true},          {"22.14.1", true},   {"23.0.0", true},
      {"v24", true},         {"+22.+13", true},        {"v22.12.1", false}, {"22", false},
      {"v22.x", false},      {"22.13-nightly", false}, {"21.99.0", false},  {"", false},
      {std::nullopt, false}, {" v22.13.0", false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(node_version_supported(c.version), c.want) << c.version.value_or("none");
  }
}

}  // namespace
}  // namespace ravo::local_daemon
