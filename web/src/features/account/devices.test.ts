// @vitest-environment node
import { describe, expect, it } from "vitest";
import type { LoginSession } from "#/hub/account/sessions";
import { deviceOf, groupSessions, orderSessions, whenText } from "./devices";

const t = (key: string, params?: Record<string, unknown>) => (params ? `${key} ${JSON.stringify(params)}` : key);

const CHROME_WINDOWS = "Mozilla/5.0 (Windows NT 10.0; Win64; x64) AppleWebKit/537.36 (KHTML, like Gecko) Chrome/120.0.0.0 Safari/537.36";
const CHROME_WINDOWS_2 = "Mozilla/5.0 (Windows NT 10.0; Win64; x64) AppleWebKit/537.36 (KHTML, like Gecko) Chrome/121.0.0.0 Safari/537.36";
const EDGE = CHROME_WINDOWS + " Edg/120.0.2210.91";
const SAFARI_MAC = "Mozilla/5.0 (Macintosh; Intel Mac OS X 10_15_7) AppleWebKit/605.1.15 (KHTML, like Gecko) Version/17.1 Safari/605.1.15";
const IPHONE = "Mozilla/5.0 (iPhone; CPU iPhone OS 17_1 like Mac OS X) AppleWebKit/605.1.15 (KHTML, like Gecko) Version/17.1 Mobile/15E148 Safari/604.1";
const ANDROID = "Mozilla/5.0 (Linux; Android 14; Pixel 8) AppleWebKit/537.36 (KHTML, like Gecko) Chrome/120.0.0.0 Mobile Safari/537.36";
const FIREFOX_LINUX = "Mozilla/5.0 (X11; Linux x86_64; rv:121.0) Gecko/20100101 Firefox/121.0";

describe("device kinds", () => {
  it.each([
    [null, CHROME_WINDOWS, "browser", "Chrome · Windows"],
    [null, EDGE, "browser", "Edge · Windows"],
    [null, SAFARI_MAC, "browser", "Safari · macOS"],
    [null, IPHONE, "phone", "Safari · iOS"],
    [null, ANDROID, "phone", "Chrome · Android"],
    [null, FIREFOX_LINUX, "browser", "Firefox · Linux"],
    [null, "Mozilla/5.0 (compatible)", "browser", "devices.browser"],
    [null, "okhttp/4.12.0", "phone", "Android App"],
    [null, "Ravo/3 CFNetwork/1474 Darwin/23.0.0", "phone", "iOS App"],
    [null, "curl/8.5.0", "terminal", "devices.terminal"],
    [null, "python-requests/2.31", "terminal", "devices.terminal"],
    [null, "Node", "terminal", "devices.terminal"],
    [null, "Go-http-client/1.1", "terminal", "devices.terminal"],
    [null, "Wget/1.21", "unknown", "devices.unknown"],
    [null, null, "unknown", "devices.unknown"],
    // The client's own label wins over its agent.
    ["Linux · 0.2.764", null, "desktop", "Linux · 0.2.764"],
    ["Linux · 0.2.764", "curl/8.5.0", "desktop", "Linux · 0.2.764"],
    ["iOS 17", null, "phone", "iOS 17"],
    ["Android 14 · 2.1", null, "phone", "Android 14 · 2.1"],
    ["Windows · 0.2.700", null, "desktop", "Windows · 0.2.700"],
    ["Web · Chrome", null, "browser", "Web · Chrome"],
    ["My script", null, "unknown", "My script"],
  ])("label %j, agent %j → %s %j", (clientLabel, userAgent, kind, label) => {
    expect(deviceOf({ clientLabel, userAgent }, t)).toEqual({ kind, label });
  });
});

let nextId = 0;
function session(fields: Partial<LoginSession>): LoginSession {
  nextId += 1;
  return {
    tokenId: `tok-${nextId}`,
    name: "user-login",
    createdAt: "2026-01-01T00:00:00Z",
    lastUsedAt: null,
    clientLabel: null,
    userAgent: null,
    isCurrent: false,
    ...fields,
  };
}

describe("order", () => {
  it("puts the current one first, then newest use (else creation), unreadable times last", () => {
    const old = session({ lastUsedAt: "2026-01-02T00:00:00Z" });
    const fresh = session({ lastUsedAt: "2026-01-05T00:00:00Z" });
    const createdOnly = session({ createdAt: "2026-01-03T00:00:00Z" });
    const broken = session({ createdAt: "not a time" });
    const current = session({ isCurrent: true, lastUsedAt: "2025-01-01T00:00:00Z" });
    expect(orderSessions([broken, old, current, createdOnly, fresh])).toEqual([current, fresh, createdOnly, old, broken]);
  });
});

describe("groups", () => {
  it("merges two agents of one browser and system, keeps this device apart, folds label-less agent-less ones as unnamed", () => {
    const current = session({ isCurrent: true, clientLabel: "Linux · 0.2.764", lastUsedAt: "2026-01-04T00:00:00Z" });
    const chromeA = session({ userAgent: CHROME_WINDOWS, lastUsedAt: "2026-01-03T00:00:00Z" });
    const chromeB = session({ userAgent: CHROME_WINDOWS_2, lastUsedAt: "2026-01-02T00:00:00Z" });
    const curl = session({ userAgent: "curl/8.5.0", lastUsedAt: "2026-01-01T12:00:00Z" });
    const bare1 = session({ lastUsedAt: "2026-01-01T06:00:00Z" });
    const bare2 = session({ lastUsedAt: "2026-01-01T05:00:00Z" });
    const sameDesktop = session({ clientLabel: "Linux · 0.2.764", lastUsedAt: "2026-01-01T01:00:00Z" });
    const entries = groupSessions([bare2, chromeB, curl, current, bare1, chromeA, sameDesktop], t);
    expect(entries.map((e) => [e.type, e.type === "group" ? e.key : e.session.tokenId, e.device.label])).toEqual([
      ["current", current.tokenId, "Linux · 0.2.764"],
      ["group", "ua:Chrome · Windows", "Chrome · Windows"],
      ["session", curl.tokenId, "devices.terminal"],
      ["group", "unnamed", "devices.unnamed"],
      // Another session of the same label as this device is not this device.
      ["session", sameDesktop.tokenId, "Linux · 0.2.764"],
    ]);
    const chrome = entries[1];
    expect(chrome.type === "group" && chrome.members).toEqual([chromeA, chromeB]);
  });

  it("shows a lone unnamed session as itself", () => {
    const bare = session({});
    expect(groupSessions([bare], t)).toEqual([{ type: "session", session: bare, device: { kind: "unknown", label: "devices.unknown" } }]);
  });
});

describe("when texts", () => {
  const now = Date.parse("2026-03-10T12:00:00Z");
  const ago = (ms: number) => new Date(now - ms).toISOString();
  it.each([
    [ago(0), "devices.justNow"],
    [ago(59_000), "devices.justNow"],
    [ago(-5_000), "devices.justNow"],
    [ago(60_000), 'devices.minutesAgo {"n":1}'],
    [ago(59 * 60_000), 'devices.minutesAgo {"n":59}'],
    [ago(60 * 60_000), 'devices.hoursAgo {"n":1}'],
    [ago(24 * 3600_000 - 1), 'devices.hoursAgo {"n":23}'],
    [ago(24 * 3600_000), 'devices.daysAgo {"n":1}'],
    [ago(30 * 24 * 3600_000 - 1), 'devices.daysAgo {"n":29}'],
    // The local calendar (Asia/Shanghai under the test run): 8 February.
    [ago(30 * 24 * 3600_000), 'devices.date {"y":2026,"m":2,"d":8}'],
    ["2025-12-31T20:00:00Z", 'devices.date {"y":2026,"m":1,"d":1}'],
    ["garbage", null],
    [null, null],
  ])("%s → %s", (iso, text) => {
    expect(whenText(iso, now, t)).toBe(text);
  });
});
