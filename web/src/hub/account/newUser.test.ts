// @vitest-environment node
import { describe, expect, it } from "vitest";
import { validateNewUser } from "./newUser";
import { accountCopyText, accountMenuItems, accountRowActions, type AccountRowProfile } from "./rowActions";

describe("validateNewUser", () => {
  const good = "12345678";
  it.each([
    ["a", good, "username"],
    ["a".repeat(51), good, "username"],
    ["a".repeat(50), good, null],
    [" ab ", good, null],
    ["a b", good, "usernameChars"],
    ["张三", good, null],
    ["user.name", good, "usernameChars"],
    ["x_y-z9", good, null],
    // Two characters, four UTF-16 units, each a lone surrogate to the rule.
    ["😀😀", good, "usernameChars"],
    ["ab", "1234567", "password"],
    ["a", "1", "username"],
  ])("%j / %j → %s", (username, password, problem) => {
    expect(validateNewUser({ username, password })).toBe(problem);
  });
});

describe("account rows", () => {
  const hub: AccountRowProfile = { profileId: "m-1", serverUrl: "https://h", username: "ann" };
  const local: AccountRowProfile = { profileId: "local-workspace", serverUrl: "http://127.0.0.1:9200", username: "admin" };

  it.each<[string, AccountRowProfile, boolean, string[]]>([
    ["another account", hub, true, ["switch", "openWindow", "copy", "edit", "remove"]],
    ["the current account", { ...hub, current: true }, true, ["openWindow", "copy", "edit", "remove"]],
    ["a flagged account", { ...hub, requiresReauth: true }, true, ["copy", "edit", "remove"]],
    ["without windows", hub, false, ["switch", "copy", "edit", "remove"]],
    ["the local workspace", local, true, ["switch", "openWindow", "copy"]],
    ["the current local workspace", { ...local, current: true }, false, ["copy"]],
  ])("%s", (_name, profile, canOpenWindow, items) => {
    expect(accountMenuItems(accountRowActions(profile, { canOpenWindow }), profile)).toEqual(items);
  });

  it("copies the non-blank parts", () => {
    expect(accountCopyText({ serverUrl: " https://h ", username: "", networkId: "n1" })).toBe("https://h · n1");
  });
});
