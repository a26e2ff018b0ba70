import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { setLanguagePreference } from "#/i18n/translate";
import { updateSource } from "./source";
import { desktopPromptVisible } from "./updateState";
import { createUpdateStore, type DownloadEventRecord, type FoundUpdateRecord, type UpdateStoreDeps } from "./updateStore";

const hosts = { mirrorHosts: ["mirror.example.cn"], codeHostHosts: ["code.example.com"], codeHostDownloadHosts: ["objects.example-cdn.com"] };

function found(version: string, rid = 7, over: Partial<FoundUpdateRecord> = {}): FoundUpdateRecord {
  return {
    rid,
    currentVersion: "0.2.764",
    version,
    notes: "What's new in 0.2.765:\n- a",
    pubDate: "2026-01-01T20:00:00Z",
    manifest: { platforms: { "linux-x86_64": { url: "https://dl.mirror.example.cn/a.tar.gz" } } },
    ...over,
  };
}

function setup(over: Partial<UpdateStoreDeps> = {}) {
  const answers: Array<() => Promise<FoundUpdateRecord | null>> = [];
  const deps = {
    inShell: () => true,
    check: vi.fn<UpdateStoreDeps["check"]>(() => (answers.shift() ?? (async () => null))()),
    downloadAndInstall: vi.fn<UpdateStoreDeps["downloadAndInstall"]>(async () => {}),
    stopLocalHub: vi.fn(async () => {}),
    restart: vi.fn(async () => null),
    closeResource: vi.fn<UpdateStoreDeps["closeResource"]>(async () => null),
    now: () => Date.now(),
    delay: (ms: number) => new Promise<void>((resolve) => setTimeout(resolve, ms)),
    hosts,
    ...over,
  };
  const store = createUpdateStore(deps);
  const answer = (value: FoundUpdateRecord | null | Error, afterMs = 0) =>
    answers.push(
      () =>
        new Promise((resolve, reject) =>
          setTimeout(() => (value instanceof Error ? reject(value.message) : resolve(value)), afterMs),
        ),
    );
  return { store, deps, answer };
}

beforeEach(() => {
  vi.useFakeTimers();
  setLanguagePreference("zh");
});
afterEach(() => vi.useRealTimers());

describe("checking", () => {
  it("outside the shell is unsupported without a call", async () => {
    const { store, deps } = setup({ inShell: () => false });
    expect(await store.check({ manual: true })).toEqual({ kind: "unsupported" });
    expect(deps.check).not.toHaveBeenCalled();
  });

  it.each([
    ["updater unsupported: this copy is not a per-user installation", { kind: "unsupported" }],
    ["update check timed out after 20000 ms", { kind: "error", message: "update check timed out after 20000 ms" }],
  ])("a failure %s", async (message, expected) => {
    const { store, answer } = setup();
    answer(new Error(message));
    const done = store.check();
    await vi.runAllTimersAsync();
    expect(await done).toEqual(expected);
  });

  it("once unsupported, later checks ask nothing and never show checking", async () => {
    const { store, deps, answer } = setup();
    answer(new Error("updater unsupported: no update endpoints or key are built in"));
    const first = store.check();
    await vi.runAllTimersAsync();
    await first;
    const seen: string[] = [];
    store.subscribe(() => seen.push(store.snapshot().kind));
    expect(await store.check({ manual: true })).toEqual({ kind: "unsupported" });
    expect(deps.check).toHaveBeenCalledTimes(1);
    expect(seen).not.toContain("checking");
  });

  it("two automatic checks at once make one updater call with the 20 s time-out", async () => {
    const { store, deps, answer } = setup();
    answer(found("0.2.765"), 50);
    const a = store.check();
    const b = store.check();
    await vi.runAllTimersAsync();
    expect(await a).toBe(await b);
    expect(deps.check).toHaveBeenCalledTimes(1);
    expect(deps.check).toHaveBeenCalledWith(20000);
  });

  it("a manual check answered in 100 ms stays checking until 700 ms, a failure too", async () => {
    for (const value of [null, new Error("boom")]) {
      const { store, answer } = setup();
      answer(value, 100);
      void store.check({ manual: true });
      await vi.advanceTimersByTimeAsync(699);
      expect(store.snapshot().kind).toBe("checking");
      await vi.advanceTimersByTimeAsync(1);
      expect(store.snapshot().kind).toBe(value === null ? "up-to-date" : "error");
      expect(store.lastCheckedAt()).toBe(Date.now());
    }
  });

  it("an offer carries its source, date and default notes", async () => {
    const { store, answer } = setup();
    answer(found("0.2.765", 7, { notes: "  ", pubDate: "soon" }));
    const done = store.check();
    await vi.runAllTimersAsync();
    expect(await done).toEqual({
      kind: "available",
      version: "0.2.765",
      notes: "此版本包含功能改进和问题修复。",
      currentVersion: "0.2.764",
      source: "mirror",
      publishedAt: null,
    });
  });

  it("closes the handle an offer replaced or that nothing follows, never the current one", async () => {
    const { store, deps, answer } = setup();
    answer(found("0.2.765", 1));
    answer(found("0.2.765", 1));
    answer(found("0.2.766", 2));
    answer(null);
    for (let i = 0; i < 4; i++) {
      const done = store.check();
      await vi.runAllTimersAsync();
      await done;
    }
    expect(vi.mocked(deps.closeResource).mock.calls.map(([rid]) => rid)).toEqual([1, 2]);
    expect(store.pendingRid()).toBeNull();
  });
});

describe("dismissal", () => {
  const visible = (store: ReturnType<typeof setup>["store"], mode: "auto" | "manual" = "auto") =>
    desktopPromptVisible(store.snapshot(), { mode, dismissed: store.promptDismissed(), fromManualCheck: store.fromManualCheck() });

  it("stays for the same version, ends for another one and for a manual check", async () => {
    const { store, answer } = setup();
    for (const version of ["1.2.3", "1.2.3", "1.2.4", "1.2.4", "1.2.4"]) answer(found(version));
    const run = async (manual = false) => {
      const done = store.check({ manual });
      await vi.runAllTimersAsync();
      await done;
    };
    await run();
    expect(visible(store)).toBe(true);
    store.dismiss();
    expect(visible(store)).toBe(false);
    await run();
    expect(visible(store)).toBe(false);
    await run();
    expect(visible(store)).toBe(true);
    store.dismiss();
    await run();
    expect(visible(store)).toBe(false);
    await run(true);
    expect(visible(store)).toBe(true);
  });

  it("the settings window shows only what a manual check found", async () => {
    const { store, answer } = setup();
    answer(found("1.2.3"), 50);
    void store.check();
    void store.check({ manual: true });
    await vi.runAllTimersAsync();
    expect(visible(store, "manual")).toBe(true);
    expect(desktopPromptVisible(store.snapshot(), { mode: "none", dismissed: false, fromManualCheck: true })).toBe(false);
  });
});

describe("installing", () => {
  async function offered(over: Partial<UpdateStoreDeps> = {}) {
    const s = setup(over);
    s.answer(found("0.2.765", 9));
    const done = s.store.check();
    await vi.runAllTimersAsync();
    await done;
    return s;
  }

  it("without an offer fails and calls nothing", async () => {
    const { store, deps } = setup();
    await expect(store.install()).rejects.toThrow("没有待安装的更新");
    expect(deps.downloadAndInstall).not.toHaveBeenCalled();
  });

  it("publishes percent, bytes and estimate, then stops the local Hub and relaunches", async () => {
    const order: string[] = [];
    const seen: unknown[] = [];
    const { store, deps } = await offered({
      downloadAndInstall: vi.fn(async (rid: number, on: (e: DownloadEventRecord) => void) => {
        order.push(`install ${rid}`);
        on({ event: "Started", data: { contentLength: 4000 } });
        vi.advanceTimersByTime(1000);
        on({ event: "Progress", data: { chunkLength: 1000 } });
        seen.push(store.snapshot());
        on({ event: "Progress", data: { chunkLength: 3500 } });
        seen.push(store.snapshot());
        on({ event: "Finished", data: {} });
      }),
      stopLocalHub: vi.fn(async () => {
        order.push("stop");
        throw "not running";
      }),
      restart: vi.fn(async () => (order.push("restart"), null)),
    });
    await store.install();
    expect(order).toEqual(["install 9", "stop", "restart"]);
    expect(seen).toEqual([
      expect.objectContaining({ kind: "downloading", percent: 25, downloaded: 1000, total: 4000, etaSeconds: 3, speedBps: 1000 }),
      expect.objectContaining({ percent: 100, downloaded: 4500, etaSeconds: 0 }),
    ]);
    expect(deps.closeResource).not.toHaveBeenCalled();
  });

  it.each([null, 0, "12"])("with contentLength %s the percentage and estimate stay empty", async (contentLength) => {
    const seen: unknown[] = [];
    const { store } = await offered({
      downloadAndInstall: vi.fn(async (...[, on]: Parameters<UpdateStoreDeps["downloadAndInstall"]>) => {
        on({ event: "Started", data: { contentLength } });
        vi.advanceTimersByTime(500);
        on({ event: "Progress", data: { chunkLength: 100 } });
        on({ event: "Progress", data: { chunkLength: 200 } });
        seen.push(store.snapshot());
      }),
    });
    await store.install();
    expect(seen[0]).toEqual(expect.objectContaining({ percent: null, total: null, downloaded: 300, etaSeconds: null }));
  });

  it("a failure shows the error, keeps the offer and leaves the button usable", async () => {
    let fail = true;
    const { store, deps } = await offered({
      downloadAndInstall: vi.fn(async () => {
        if (fail) throw "update signature is invalid: wrong key";
      }),
    });
    await expect(store.install()).rejects.toThrow("update signature is invalid");
    expect(store.snapshot()).toEqual({ kind: "error", message: "update signature is invalid: wrong key" });
    expect(store.installFailed()).toBe(true);
    expect(store.installing()).toBe(false);
    expect(deps.restart).not.toHaveBeenCalled();
    fail = false;
    await store.install();
    expect(deps.restart).toHaveBeenCalledTimes(1);
  });

  it("while downloading a check asks nothing and the prompt cannot be dismissed", async () => {
    let finish = () => {};
    const { store, deps } = await offered({
      downloadAndInstall: vi.fn(() => new Promise<void>((resolve) => (finish = resolve))),
    });
    const installing = store.install();
    expect(await store.check({ manual: true })).toMatchObject({ kind: "downloading" });
    store.dismiss();
    expect(store.promptDismissed()).toBe(false);
    expect(deps.check).toHaveBeenCalledTimes(1);
    finish();
    await installing;
  });
});

describe("updateSource", () => {
  const manifest = (...urls: unknown[]) => ({ platforms: Object.fromEntries(urls.map((url, i) => [`p${i}`, { url }])) });
  it.each([
    ["the mirror domain", manifest("https://mirror.example.cn/x"), "mirror"],
    ["a subdomain, any case", manifest("https://DL.Mirror.Example.CN/x"), "mirror"],
    ["the code host and its object host", manifest("https://code.example.com/r", "https://objects.example-cdn.com/b"), "github"],
    ["mirror and code host together", manifest("https://mirror.example.cn/x", "https://code.example.com/r"), null],
    ["a look-alike host", manifest("https://evilmirror.example.cn/x"), null],
    ["under the object host, which is matched exactly", manifest("https://a.objects.example-cdn.com/b"), null],
    ["an unreadable address", manifest("not a url"), null],
    ["no platforms", {}, null],
  ])("%s", (_name, value, expected) => {
    expect(updateSource(value, hosts)).toBe(expected);
  });
});
