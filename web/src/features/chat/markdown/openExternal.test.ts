import { beforeEach, describe, expect, it, vi } from "vitest";
import { openExternal } from "./openExternal";

const host = vi.hoisted(() => ({ shell: true, calls: [] as unknown[][], fail: false }));
vi.mock("#/platform/isDesktopShell", () => ({ isDesktopShell: () => host.shell }));
vi.mock("#/platform/native", () => ({
  nativeInvoke: async (...call: unknown[]) => {
    host.calls.push(call);
    if (host.fail) throw "opener refused";
  },
}));

beforeEach(() => {
  host.shell = true;
  host.fail = false;
  host.calls = [];
});

describe("openExternal", () => {
  it.each<[string, boolean]>([
    ["https://a.b/x?y=1", true],
    ["http://a.b", true],
    ["https://a b", false],
    ["javascript:alert(1)", false],
    ["file:///etc/passwd", false],
    [" https://a.b", false],
  ])("in the shell %j goes to the opener: %s", async (url, sent) => {
    expect(await openExternal(url)).toBe(sent);
    expect(host.calls).toEqual(sent ? [["plugin:opener|open_url", { url }]] : []);
  });

  it("answers false when the opener refuses", async () => {
    host.fail = true;
    expect(await openExternal("https://a.b")).toBe(false);
  });

  it("in a plain browser opens a window without a handle back", async () => {
    host.shell = false;
    const open = vi.fn();
    vi.stubGlobal("open", open);
    try {
      expect(await openExternal("https://a.b")).toBe(true);
      expect(open).toHaveBeenCalledWith("https://a.b", "_blank", "noopener,noreferrer");
      expect(host.calls).toEqual([]);
    } finally {
      vi.unstubAllGlobals();
    }
  });
});
