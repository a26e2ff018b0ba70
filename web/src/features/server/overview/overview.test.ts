// @vitest-environment node
import { beforeEach, describe, expect, it } from "vitest";
import { setLanguagePreference } from "#/i18n/translate";
import { gbText, hostLevels, meter, shortHostName } from "./hostLevels";
import { healthVersion, hubSwitchRows, latencyText, sessionBucket, shortId, statusFailureText, summariseSessions } from "./overviewModel";

beforeEach(() => setLanguagePreference("zh"));

const NOW = Date.parse("2026-03-12T10:00:00Z");
const ago = (ms: number) => new Date(NOW - ms).toISOString().replace("T", " ").slice(0, 19);
const MIN = 60000;

describe("host rows", () => {
  it("takes a host's figures from its most recently updated session and lists it apart when all its sessions are offline", () => {
    const host = (status: string, minutes: number, used: number) => ({ alias: `a${minutes}`, status, updated_at: ago(minutes * MIN), host: { hostname: "box", mem_used_gb: used, mem_total_gb: 16 } });
    const live = hostLevels([host("idle", 10, 4), host("working", 2, 8)], NOW);
    expect(live.active).toHaveLength(1);
    expect(live.active[0].memory?.used).toBe(8);
    const dark = hostLevels([host("offline", 10, 4), host("offline", 2, 8)], NOW);
    expect(dark.active).toHaveLength(0);
    expect(dark.stale.map((h) => h.hostname)).toEqual(["box"]);
  });

  it.each([
    [7.5, 16, 47, "ok"],
    [15, 16, 94, "danger"],
    [90.4, 100, 90, "danger"],
    [70, 100, 70, "warn"],
  ])("meter %s of %s reads %s %% in tone %s", (used, total, pct, tone) => {
    expect(meter(used, total)).toMatchObject({ pct, tone });
  });

  it("draws no meter for a zero or missing total", () => {
    expect(meter(3, 0)).toBeNull();
    expect(meter(3, null)).toBeNull();
  });

  it.each([
    ["iZ" + "a".repeat(14) + "Z", "iZaaaaaa…aaaZ"],
    ["iZ" + "b".repeat(15) + "Z", "iZbbbbbb…"],
    ["short-host", "short-host"],
  ])("host name %s shows as %s", (name, shown) => {
    expect(shortHostName(name)).toBe(shown);
  });

  it("counts dead and unreported sessions without rows, and sorts alert hosts first", () => {
    const levels = hostLevels(
      [
        { alias: "gone", status: "offline", updated_at: ago(8 * 24 * 60 * MIN), host: { hostname: "old" } },
        { alias: "nohost", status: "idle", updated_at: ago(MIN) },
        { alias: "calm", status: "idle", updated_at: ago(MIN), host: { hostname: "calm", mem_used_gb: 1, mem_total_gb: 16 } },
        { alias: "calm2", status: "idle", updated_at: ago(MIN), host: { hostname: "calm", mem_used_gb: 1, mem_total_gb: 16 } },
        { alias: "hot", status: "idle", updated_at: ago(MIN), host: { hostname: "hot", disk_used_gb: 95, disk_total_gb: 100 } },
      ],
      NOW,
    );
    expect(levels.dead).toBe(1);
    expect(levels.unreported).toBe(1);
    expect(levels.active.map((h) => [h.hostname, h.alert])).toEqual([
      ["hot", true],
      ["calm", false],
    ]);
  });

  it("names a host after its daemon session without the daemon- prefix", () => {
    const levels = hostLevels([
      { alias: "daemon-rack-1", kind: "daemon", status: "idle", updated_at: ago(MIN), host: { hostname: "h1" } },
      { alias: "writer", status: "idle", updated_at: ago(MIN), host: { hostname: "h1" } },
    ], NOW);
    expect(levels.active[0].displayName).toBe("rack-1");
    expect(levels.active[0].hasDaemon).toBe(true);
    expect(hostLevels([{ alias: "writer", status: "idle", updated_at: ago(MIN), host: { hostname: "h2" } }], NOW).active[0].hasDaemon).toBe(false);
  });

  it.each([
    [7.5, "7.5"],
    [99.94, "99.9"],
    [512.4, "512"],
  ])("%s GB reads %s", (v, text) => expect(gbText(v)).toBe(text));
});

describe("probe and failures", () => {
  it.each([
    [{ version: "v1.2.3-beta" }, "1.2.3-beta"],
    [{ version: "1.2" }, null],
    [{ version: "v1.2" }, null],
    [{ server_version: "1.2.3" }, "1.2.3"],
    [{}, null],
  ])("health reply %j yields version %s", (reply, version) => {
    expect(healthVersion(reply)).toBe(version);
  });

  it.each([
    [0.4, "1 ms"],
    [299.6, "300 ms"],
    [1840, "1.8 s"],
  ])("latency %s reads %s", (ms, text) => expect(latencyText(ms)).toBe(text));

  it.each([
    ["HTTP 401", "登录已失效（HTTP 401）"],
    ["HTTP 403", "登录已失效（HTTP 403）"],
    ["HTTP 500", "Hub 内部错误（HTTP 500）"],
    ["HTTP 404", "Hub 拒绝了请求（HTTP 404）"],
    ["Hub 20 秒内没有返回完整响应", "请求超时（12 秒无响应）"],
    ["connect ECONNREFUSED http://10.0.0.5:9999/api", "无法访问 Hub："],
  ])("a failed read %s reads %s", (message, text) => {
    const shown = statusFailureText(new Error(message));
    expect(shown.startsWith(text)).toBe(true);
    expect(shown).not.toContain("10.0.0.5:9999");
  });

  it("shortens ids over 13 code points", () => {
    expect(shortId("0123456789abcdef")).toBe("01234567…cdef");
    expect(shortId("0123456789abc")).toBe("0123456789abc");
  });
});

describe("session buckets", () => {
  it("buckets statuses and counts every non-offline session as online", () => {
    const rows = ["working", "thinking", "error", "blocked", "idle", "offline", "disconnected"].map((status) => ({ status }));
    expect(rows.map(sessionBucket)).toEqual(["working", "working", "error", "error", "idle", "offline", "offline"]);
    expect(summariseSessions(rows)).toEqual({ total: 7, online: 5, working: 2, error: 2, idle: 1, offline: 2 });
  });
});

describe("switching Hub", () => {
  it("offers the other accounts, named by display name, user or masked address, and marks those needing a sign-in", () => {
    const rows = hubSwitchRows(
      [
        { profileId: "me", serverUrl: "https://hub.example.com" },
        { profileId: "a", serverUrl: "https://a.example.com", displayName: "研发 Hub", username: "ann" },
        { profileId: "b", serverUrl: "https://b.example.com", username: " bob ", requiresReauth: true },
        { profileId: "c", serverUrl: "https://c.example.com", displayName: "  " },
      ],
      "me",
      (url) => `masked(${url})`,
    );
    expect(rows.map((r) => [r.profileId, r.name, r.needsSignIn])).toEqual([
      ["a", "研发 Hub", false],
      ["b", "bob", true],
      ["c", "masked(https://c.example.com)", false],
    ]);
  });
});
