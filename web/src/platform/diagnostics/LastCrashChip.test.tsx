// @vitest-environment happy-dom
import { act, cleanup, fireEvent, render, renderHook, screen } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { setLanguagePreference } from "#/i18n/translate";
import { MemoryStore } from "#/platform/storage";
import { buildFatalReport, FatalStore, type FatalReport } from "./fatalReport";
import { LastCrashChip, type LastCrashChipProps } from "./LastCrashChip";
import { loadDiagnosticsRecipient, saveDiagnosticsRecipient } from "./recipient";
import { recipientChoices } from "./recipientChoices";
import { useLastFatalReport } from "./useLastFatalReport";

const context = { appVersion: "0.2.764", platform: "web", osVersion: "", width: 800, height: 600 };
const account = { profileId: "p-1" };
const crash = (extra: Partial<FatalReport> = {}): FatalReport => ({
  ...buildFatalReport(new TypeError("cannot read  x\nof undefined"), context, "global", undefined, new Date("2026-03-01T10:00:00Z")),
  ...extra,
});

function setup(overrides: Partial<LastCrashChipProps> = {}, report: FatalReport | null = crash()) {
  const mem = new MemoryStore();
  const store = new FatalStore(() => mem);
  if (report) store.save(report);
  const recipients = new MemoryStore();
  const send = vi.fn<LastCrashChipProps["send"]>(() => Promise.resolve(true));
  const props: LastCrashChipProps = {
    account,
    nodes: [
      { alias: "alpha", online: true },
      { alias: "beta", label: "Beta bot", online: true },
      { alias: "gamma", online: false },
      { alias: "viewer", online: true, assignable: false },
    ],
    sessions: [],
    pinnedAliases: [],
    send,
    store,
    recipientStore: recipients,
    ...overrides,
  };
  const view = render(<LastCrashChip {...props} />);
  return { store, recipients, send: props.send as typeof send, view };
}

describe("last-crash chip", () => {
  beforeEach(() => {
    vi.useFakeTimers();
    setLanguagePreference("zh");
  });
  afterEach(() => {
    cleanup();
    vi.useRealTimers();
    setLanguagePreference("system");
  });

  it("untouched, marks the report shown and disappears after 8 s", async () => {
    const { store } = setup();
    const chip = screen.getByRole("status");
    expect(chip.textContent).toContain("上次异常退出");
    expect(chip.getAttribute("title")).toBe("TypeError: cannot read x of undefined");
    await act(() => vi.advanceTimersByTimeAsync(7999));
    expect(store.read()?.shown).toBeUndefined();
    await act(() => vi.advanceTimersByTimeAsync(1));
    expect(screen.queryByRole("status")).toBeNull();
    expect(store.read()?.shown).toBe(true);
  });

  it.each([
    ["a report already shown", {}, crash({ shown: true })],
    ["no report", {}, null],
    ["no active account", { account: null }, crash()],
  ])("draws nothing for %s", (_name, overrides, report) => {
    const { view } = setup(overrides, report);
    expect(view.container.innerHTML).toBe("");
  });

  it("closing removes the report at once", () => {
    const { store } = setup();
    fireEvent.click(screen.getByRole("button", { name: "关闭" }));
    expect([store.read(), screen.queryByRole("status")]).toEqual([null, null]);
  });

  it("opening the picker stops the auto-hide, and closing it returns to the chip", async () => {
    const { store } = setup();
    fireEvent.click(screen.getByRole("button", { name: "发送诊断" }));
    expect(screen.getByRole("dialog", { name: "把诊断发给…" })).toBeTruthy();
    await act(() => vi.advanceTimersByTimeAsync(10000));
    expect(store.read()?.shown).toBeUndefined();
    fireEvent.click(screen.getByRole("button", { name: "关闭" }));
    expect(screen.getByRole("status").textContent).toContain("上次异常退出");
  });

  it("offers online agents with the last recipient first; one that takes no tasks is disabled", () => {
    const recipients = new MemoryStore();
    saveDiagnosticsRecipient(account, "beta", recipients);
    setup({ recipientStore: recipients });
    fireEvent.click(screen.getByRole("button", { name: "发送诊断" }));
    const options = screen.getAllByRole("option");
    expect(options.map((o) => [o.textContent, o.getAttribute("aria-selected"), o.getAttribute("aria-disabled")])).toEqual([
      ["Beta bot", "true", "false"],
      ["alpha", "false", "false"],
      ["viewer", "false", "true"],
    ]);
  });

  it("sends the diagnostics to the chosen agent, remembers it, clears the report and hides after 2 s", async () => {
    let finish!: (v: unknown) => void;
    const { store, recipients, send } = setup({ send: vi.fn(() => new Promise((r) => (finish = r))) });
    fireEvent.click(screen.getByRole("button", { name: "发送诊断" }));
    fireEvent.click(screen.getByRole("button", { name: "alpha" }));
    expect(screen.getByRole("status").textContent).toBe("发送中…");
    expect(loadDiagnosticsRecipient(account, recipients)).toBe("alpha");
    expect(send.mock.calls[0][0]).toBe("alpha");
    expect(send.mock.calls[0][1]).toMatch(/^\[diagnostics\] last fatal JS error · v0\.2\.764 · web {2}· 2026-03-01T10:00:00\.000Z\n\{/);
    await act(async () => finish({ ok: true }));
    expect(screen.getByRole("status").textContent).toBe("诊断已发送");
    expect(store.read()).toBeNull();
    await act(() => vi.advanceTimersByTimeAsync(2000));
    expect(screen.queryByRole("status")).toBeNull();
  });

  it.each([
    ["a rejection", () => Promise.reject(new Error("offline"))],
    ["false", () => Promise.resolve(false)],
    ["ok false", () => Promise.resolve({ ok: false, error: "denied" })],
  ])("a send answered with %s keeps the report (marked shown) and hides after 4 s", async (_name, answer) => {
    const { store } = setup({ send: vi.fn(answer) });
    fireEvent.click(screen.getByRole("button", { name: "发送诊断" }));
    await act(async () => fireEvent.click(screen.getByRole("button", { name: "alpha" })));
    expect(screen.getByRole("status").textContent).toBe("发送失败，可在 设置 › 关于 复制");
    expect(store.read()?.shown).toBe(true);
    await act(() => vi.advanceTimersByTimeAsync(3999));
    expect(screen.queryByRole("status")).not.toBeNull();
    await act(() => vi.advanceTimersByTimeAsync(1));
    expect(screen.queryByRole("status")).toBeNull();
  });
});

describe("recipient choices", () => {
  it("puts pinned conversations after the last recipient and keeps only online sessions of assignable agents enabled", () => {
    const rows = recipientChoices(
      [{ alias: "a" }, { alias: "b" }, { alias: "c" }, { alias: "off", online: false }],
      [
        { id: "s1", alias: "c", title: "Release chat" },
        { id: "s2", alias: "off", title: "Old chat" },
        { id: "s3", alias: "ghost", title: "Gone", online: false },
      ],
      ["c"],
      "b",
    );
    expect(rows.map((r) => [r.label, r.enabled])).toEqual([
      ["b", true],
      ["c", true],
      ["Release chat", true],
      ["a", true],
      ["Old chat", false],
    ]);
  });

  it("selects nothing when the last recipient is offline", () => {
    expect(recipientChoices([{ alias: "a", online: false }, { alias: "b" }], [], [], "a").some((r) => r.recent)).toBe(false);
  });
});

describe("useLastFatalReport", () => {
  afterEach(cleanup);
  it("follows saves, marks and clears", () => {
    const mem = new MemoryStore();
    const store = new FatalStore(() => mem);
    const { result } = renderHook(() => useLastFatalReport(store));
    expect(result.current).toBeNull();
    act(() => void store.save(crash()));
    const first = result.current;
    expect(first?.message).toBe("cannot read  x\nof undefined");
    act(() => store.markShown());
    expect(result.current?.shown).toBe(true);
    act(() => store.clear());
    expect(result.current).toBeNull();
  });
});
