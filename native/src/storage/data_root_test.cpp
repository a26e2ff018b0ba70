/*
 * Checks the data root, the self-test root check and the keychain service name against tables of
 * environment values. The apply helpers turn a row into set and unset calls on a ScopedEnv, after
 * which the function under test reads the real environment. Failures are compared by their full
 * text, since callers see it.
 */
#include "storage/data_root.h"

#include <gtest/gtest.h>

#include <optional>

#include "testing/scoped_env.h"

namespace ravo::storage {
namespace {

using testing::ScopedEnv;
using Var = std::optional<std::string>;

// nullopt means the variable is unset and "" means it is set but empty; the code under test treats
// the two differently.
struct RootEnv {
  Var smoke, smoke_root, home, userprofile;
};

// Unsetting explicitly matters because the process running the tests normally has a HOME of its
// own.
void apply(ScopedEnv& env, const char* name, const Var& value) {
  if (value)
    env.set(name, *value);
  else
    env.unset(name);
}

void apply(ScopedEnv& env, const RootEnv& e) {
  apply(env, "RAVO_PACKAGED_SMOKE", e.smoke);
  apply(env, "RAVO_PACKAGED_SMOKE_ROOT", e.smoke_root);
  apply(env, "HOME", e.home);
  apply(env, "USERPROFILE", e.userprofile);
}

TEST(DesktopAppRoot, FromTheEnvironment) {
  struct Case {
    const char* what;
    RootEnv env;
    std::string expected;  // the root, or the error text
    // Tells an expected error from an expected path, as both are kept in `expected`.
    bool fails = false;
  };
  const Var none;
  // The near misses pin the exact comparison with "1": "1 " and "true" leave self-test mode off,
  // so /h/.ravo/app is expected although a smoke root is set. An empty HOME still hides
  // USERPROFILE, because only an unset one falls through.
  const Case cases[] = {
      {"home", {none, none, "/home/u", none}, "/home/u/.ravo/app"},
      {"empty home is relative", {none, none, "", none}, ".ravo/app"},
      {"root home", {none, none, "/", none}, "/.ravo/app"},
      {"trailing separator", {none, none, "/x/u/", none}, "/x/u/.ravo/app"},
      {"userprofile", {none, none, none, "/w/p"}, "/w/p/.ravo/app"},
      {"empty home wins over userprofile", {none, none, "", "/w/p"}, ".ravo/app"},
      {"home wins", {none, none, "/h", "/w/p"}, "/h/.ravo/app"},
      {"no home", {none, none, none, none}, "home directory unavailable", true},
      {"smoke root unchanged", {"1", "/s/root", "/h", none}, "/s/root"},
      {"smoke root not made absolute", {"1", "rel/x/", "/h", none}, "rel/x/"},
      {"smoke root empty", {"1", "", "/h", none}, ""},
      {"smoke root without home", {"1", "/s", none, none}, "/s"},
      {"smoke without root", {"1", none, "/h", none}, "/h/.ravo/app"},
      {"smoke without root nor home", {"1", none, none, none}, "home directory unavailable", true},
      {"smoke with blank", {"1 ", "/s", "/h", none}, "/h/.ravo/app"},
      {"smoke true", {"true", "/s", "/h", none}, "/h/.ravo/app"},
      {"smoke empty", {"", "/s", "/h", none}, "/h/.ravo/app"},
      {"root without smoke", {none, "/s", "/h", none}, "/h/.ravo/app"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ScopedEnv env;
    // Sets or unsets all four variables, so a row does not depend on the one before it.
    apply(env, c.env);
    Result<std::string> root = desktop_app_root();
    if (c.fails) {
      // The streamed value is evaluated only when the assertion fails, which is when the result
      // really holds a path.
      ASSERT_FALSE(root.ok()) << *root;
      EXPECT_EQ(root.error(), c.expected);
    } else {
      ASSERT_TRUE(root.ok()) << root.error();
      EXPECT_EQ(*root, c.expected);
    }
  }
}

TEST(SmokeRootCheck, OnlyAnAbsoluteRootPasses) {
  const std::string refusal =
      "packaged smoke requires RAVO_PACKAGED_SMOKE_ROOT to be an absolute path";
  // The first character decides: " /root" fails on its blank, and "./root" is relative, while "/"
  // alone passes.
  const std::pair<Var, bool> cases[] = {
      {std::nullopt, false}, {"", false}, {"rel/root", false},  {"./root", false},
      {" /root", false},     {"/", true}, {"/tmp/smoke", true},
  };
  for (const auto& [root, passes] : cases) {
    // Keeps the unset row apart from the empty one in a failure message.
    SCOPED_TRACE(root.value_or("(unset)"));
    ScopedEnv env;
    env.set("RAVO_PACKAGED_SMOKE", "1");
    apply(env, "RAVO_PACKAGED_SMOKE_ROOT", root);
    Result<void> check = smoke_root_check();
    EXPECT_EQ(check.ok(), passes);
    // error() may only be read from a failed result, so the text is compared for refusals alone.
    if (!check.ok()) {
      EXPECT_EQ(check.error(), refusal);
    }
  }
}

TEST(KeychainServiceName, SelfTestModeHasItsOwnService) {
  {
    ScopedEnv env;
    env.unset("RAVO_PACKAGED_SMOKE").unset("RAVO_PACKAGED_SMOKE_ROOT");
    EXPECT_EQ(keychain_service_name(), "top.pelmor.quillora.desktop");
    EXPECT_FALSE(packaged_smoke_mode());
  }
  {
    ScopedEnv env;
    env.set("RAVO_PACKAGED_SMOKE", "1").set("RAVO_PACKAGED_SMOKE_ROOT", "/tmp/s");
    EXPECT_EQ(keychain_service_name(), "top.pelmor.quillora.desktop.smoke");
    EXPECT_TRUE(packaged_smoke_mode());
  }
  {
    ScopedEnv env;
    // The flag without a root is not self-test mode, so the ordinary service name must come back,
    // just as desktop_app_root falls back to the home directory.
    env.set("RAVO_PACKAGED_SMOKE", "1").unset("RAVO_PACKAGED_SMOKE_ROOT");
    EXPECT_EQ(keychain_service_name(), "top.pelmor.quillora.desktop");
  }
}

}  // namespace
}  // namespace ravo::storage
