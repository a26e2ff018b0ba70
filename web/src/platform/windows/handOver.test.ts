import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { FakeShell, settle } from "./fakeShell";
import { createImageWindow, type ImageWindowPayload } from "./imageWindow";
import { IMAGE_VIEWER_LABEL, taskWindowLabel } from "./labels";
import { createTaskWindows, type TaskWindowPayload } from "./taskWindow";

const task = (over: Partial<TaskWindowPayload> = {}): TaskWindowPayload => ({
  taskId: "T-1",
  serverUrl: "https://hub.example.com",
  title: "Ship it",
  at: Date.now(),
  profileId: "p-1",
  ...over,
});

const image = (at: number, key = "k1"): ImageWindowPayload => ({
  v: 1,
  profileId: "p-1",
  serverUrl: "https://hub.example.com",
  title: "chat",
  images: [{ key, name: "a.png", authUri: "/api/files/a" }],
  index: 0,
  at,
});

beforeEach(() => vi.useFakeTimers({ now: 1_700_000_000_000 }));
afterEach(() => vi.useRealTimers());

// The opener in "main", the new window as a second page of the same shell.
function setup() {
  const shell = new FakeShell(["main"]);
  const warnings: string[] = [];
  const opener = createTaskWindows(shell.page("main"), Date.now, (w) => warnings.push(w));
  const windowOf = (label: string) => createTaskWindows(shell.page(label), Date.now, () => {});
  return { shell, warnings, opener, windowOf };
}

describe("task window hand-over", () => {
  it("hands the stored payload to the new window when it announces itself", async () => {
    const { shell, opener, windowOf } = setup();
    const payload = task();
    expect(await opener.openTaskWindow(payload)).toBe(true);
    const label = taskWindowLabel("T-1", "p-1");
    expect(shell.windows.has(label)).toBe(true);
    const seen: TaskWindowPayload[] = [];
    windowOf(label).subscribeTaskWindow((p) => seen.push(p));
    await settle();
    expect(seen).toEqual([payload]);
  });

  it.each([
    [20000, 1],
    [20001, 0],
  ])("a ready %i ms after storing gets %i payloads", async (wait, count) => {
    const { opener, windowOf } = setup();
    await opener.openTaskWindow(task());
    vi.advanceTimersByTime(wait);
    const seen: unknown[] = [];
    windowOf(taskWindowLabel("T-1", "p-1")).subscribeTaskWindow((p) => seen.push(p));
    await settle();
    expect(seen).toHaveLength(count);
  });

  it("drops the payload and answers false when the creation never reports", async () => {
    const { shell, warnings, opener, windowOf } = setup();
    shell.createAnswer = () => "silent";
    const answer = opener.openTaskWindow(task());
    await settle();
    await vi.advanceTimersByTimeAsync(5999);
    let settled = false;
    void answer.then(() => (settled = true));
    await settle();
    expect(settled).toBe(false);
    await vi.advanceTimersByTimeAsync(1);
    expect(await answer).toBe(false);
    expect(warnings).toEqual(["[task-window] no created/error event, staying in the drawer"]);
    // A window that turns up late gets nothing from this opener.
    const label = taskWindowLabel("T-1", "p-1");
    shell.windows.set(label, { title: "" });
    const seen: unknown[] = [];
    windowOf(label).subscribeTaskWindow((p) => seen.push(p));
    await settle();
    expect(seen).toEqual([]);
  });

  it("answers false on a creation error and when the shell fails", async () => {
    const { shell, warnings, opener } = setup();
    shell.createAnswer = () => ({ created: false, error: "Command webview|create_webview_window not allowed by ACL" });
    expect(await opener.openTaskWindow(task())).toBe(false);
    shell.failing.add("get_all_webviews");
    expect(await opener.openTaskWindow(task())).toBe(false);
    expect(warnings).toEqual(["[task-window] create failed, staying in the drawer", "[task-window] unavailable, staying in the drawer"]);
  });

  it("opens the same task twice as one window: focus and the second payload", async () => {
    const { shell, opener, windowOf } = setup();
    const label = taskWindowLabel("T-1", "p-1");
    await opener.openTaskWindow(task({ title: "first" }));
    const seen: string[] = [];
    windowOf(label).subscribeTaskWindow((p) => seen.push(p.title));
    await settle();
    shell.calls.length = 0;
    expect(await opener.openTaskWindow(task({ title: "second", at: Date.now() + 1 }))).toBe(true);
    await settle();
    expect(shell.names()).toEqual(["get_all_webviews", "emit_to", "unminimize", "show", "set_focus"]);
    expect(seen).toEqual(["first", "second"]);
  });

  it("takes the host's duplicate-label refusal for an existing window", async () => {
    const { shell, opener } = setup();
    const label = taskWindowLabel("T-1", "p-1");
    // Both opens pass the lookup before either creation lands.
    const first = opener.openTaskWindow(task());
    const second = opener.openTaskWindow(task());
    expect(await Promise.all([first, second])).toEqual([true, true]);
    expect(shell.calls.filter((c) => c.name === "create_webview_window")).toHaveLength(2);
    expect(shell.calls.filter((c) => c.name === "set_focus").map((c) => c.args.label)).toEqual([label]);
  });

  it("opens the same task id under another profile as a second window", async () => {
    const { shell, opener } = setup();
    await opener.openTaskWindow(task({ profileId: "p-1" }));
    await opener.openTaskWindow(task({ profileId: "p-2" }));
    expect([...shell.windows.keys()].filter((l) => l.startsWith("task-"))).toHaveLength(2);
  });

  it("ignores an older payload in the task window, takes an equal one", async () => {
    const { shell, opener, windowOf } = setup();
    const label = taskWindowLabel("T-1", "p-1");
    await opener.openTaskWindow(task({ title: "now", at: 100 }));
    const seen: string[] = [];
    windowOf(label).subscribeTaskWindow((p) => seen.push(p.title));
    await settle();
    const other = shell.page("main");
    await other.emitTo(label, "task-window:show", task({ title: "older", at: 99 }));
    await other.emitTo(label, "task-window:show", task({ title: "equal", at: 100 }));
    await settle();
    expect(seen).toEqual(["now", "equal"]);
  });

  it("does nothing outside the shell", async () => {
    const shell = new FakeShell();
    const outside = createTaskWindows(shell.page("main", false));
    expect(await outside.openTaskWindow(task())).toBe(false);
    expect(shell.calls).toEqual([]);
  });
});

describe("image viewer hand-over", () => {
  function viewer() {
    const shell = new FakeShell(["main"]);
    const warnings: string[] = [];
    const deps = { warn: (w: string) => warnings.push(w), measure: async () => null, remembered: () => null };
    const opener = createImageWindow(shell.page("main"), deps);
    const inViewer = createImageWindow(shell.page(IMAGE_VIEWER_LABEL), deps);
    return { shell, warnings, opener, inViewer };
  }

  it("keeps only the last payload asked for and accepts an equal `at`", async () => {
    const { shell, opener, inViewer } = viewer();
    shell.createAnswer = () => "silent";
    void opener.openImageWindow(image(5, "first"));
    void opener.openImageWindow(image(5, "second"));
    await settle(50);
    expect(shell.names().filter((n) => n === "create_webview_window")).toHaveLength(2);
    shell.windows.set(IMAGE_VIEWER_LABEL, { title: "" });
    const seen: string[] = [];
    inViewer.subscribeImageWindow({ onShow: (p) => seen.push(p.images[0].key), onRevoke: () => {} });
    await settle();
    expect(seen).toEqual(["second"]);
    await shell.page("main").emitTo(IMAGE_VIEWER_LABEL, "image-viewer:show", image(5, "equal"));
    await shell.page("main").emitTo(IMAGE_VIEWER_LABEL, "image-viewer:show", image(4, "older"));
    await settle();
    expect(seen).toEqual(["second", "equal"]);
  });

  it("answers false on a creation error so the in-app viewer shows it", async () => {
    const { shell, warnings, opener } = viewer();
    shell.createAnswer = () => ({ created: false, error: "nope" });
    expect(await opener.openImageWindow(image(1))).toBe(false);
    expect(warnings).toEqual(["[image-window] create failed, using the in-app viewer"]);
  });

  it("tells the viewer to drop an account's images", async () => {
    const { opener, inViewer } = viewer();
    await opener.openImageWindow(image(1));
    const revoked: unknown[] = [];
    inViewer.subscribeImageWindow({ onShow: () => {}, onRevoke: (r) => revoked.push(r) });
    await settle();
    await opener.closeImageWindowFor({ serverUrl: "https://hub.example.com" });
    await settle();
    expect(revoked).toEqual([{ profileId: null, serverUrl: "https://hub.example.com" }]);
  });
});
