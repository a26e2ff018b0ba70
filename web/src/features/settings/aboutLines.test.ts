import { describe, expect, it } from "vitest";
import { diagnosticsCopyText, olderVersionLink, platformWord, versionCopyText } from "./aboutLines";

describe("platformWord", () => {
  it.each([
    ["Mozilla/5.0 (X11; Linux x86_64) AppleWebKit/605.1.15 (KHTML, like Gecko)", true, "Linux"],
    ["Mozilla/5.0 (Macintosh; Intel Mac OS X 14_0) AppleWebKit/605.1.15", true, "macOS"],
    ["Mozilla/5.0 (Windows NT 10.0; Win64; x64) AppleWebKit/537.36", true, "Windows"],
    ["SomethingElse/1.0", true, "Desktop"],
    ["Mozilla/5.0 (X11; Linux x86_64)", false, "Web"],
  ])("%s (shell %s) → %s", (ua, inShell, word) => expect(platformWord(ua, inShell)).toBe(word));

  it("makes the version line", () => expect(versionCopyText("0.2.764", "Linux")).toBe("v0.2.764 · Linux"));
});

describe("diagnosticsCopyText", () => {
  it.each([
    ["mirror", "国内镜像"],
    ["github", "GitHub"],
    [null, "未知"],
  ] as const)("names the update source %s", (source, text) => {
    expect(diagnosticsCopyText({ version: "0.2.764", updateSource: source, updateKind: "idle", serverUrl: "https://hub.example.com" })).toBe(
      `v0.2.764 · web · 更新渠道：${text} · 更新状态：idle · 服务器：h.e****.com`,
    );
  });

  it("holds no full address, path, user or token of the account's Hub", () => {
    const text = diagnosticsCopyText({
      version: "0.2.764",
      updateSource: null,
      updateKind: "error",
      serverUrl: "https://alice:s3cret@internal.hub.corp.example:8443/team/hub?token=abc",
    });
    for (const secret of ["alice", "s3cret", "internal", "corp", "team", "token", "abc"]) expect(text).not.toContain(secret);
  });
});

describe("olderVersionLink", () => {
  const base = "https://code.example/o/r/releases";
  it.each([
    ["the version after the current one", ["0.2.765", "0.2.764", "0.2.763"], "0.2.764", `${base}/tag/desktop-v0.2.763`, "0.2.763"],
    ["none listed after it", ["0.2.764"], "0.2.764", base, null],
    ["the current version not listed", ["0.2.763"], "0.2.764", base, null],
    ["a version that is not plain", ["0.2.764", "0.2.763-beta"], "0.2.764", base, "0.2.763-beta"],
  ])("%s", (_, versions, current, url, version) => {
    expect(olderVersionLink(versions, current, base)).toEqual({ url, version });
  });
});
