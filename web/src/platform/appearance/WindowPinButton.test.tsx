// @vitest-environment happy-dom
import { act, cleanup, fireEvent, render, screen } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { setLanguagePreference } from "#/i18n/translate";
import { MemoryStore } from "#/platform/storage";
import { pinStorageKey, WindowPin } from "./windowPin";
import { WindowPinButton } from "./WindowPinButton";

function deferred() {
  let resolve!: () => void;
  let reject!: (e: unknown) => void;
  const promise = new Promise<void>((res, rej) => ((resolve = res), (reject = rej)));
  return { promise, resolve, reject };
}

// A pin whose native calls wait until the test settles them.
function controlledPin(store = new MemoryStore()) {
  const calls: Array<{ value: boolean } & ReturnType<typeof deferred>> = [];
  const warn = vi.fn();
  const pin = new WindowPin(
    "chat-1",
    (value) => {
      const d = deferred();
      calls.push({ value, ...d });
      return d.promise;
    },
    () => store,
    warn,
  );
  return { pin, calls, warn, store };
}

const settle = async (fn: () => void) => {
  await act(async () => {
    fn();
    await Promise.resolve();
  });
};

describe("window pin button", () => {
  beforeEach(() => setLanguagePreference("zh"));
  afterEach(() => {
    cleanup();
    setLanguagePreference("system");
  });

  it("opens unpinned, overwriting a pin kept from before a restart", async () => {
    const store = new MemoryStore();
    store.setItem(pinStorageKey("chat-1"), "true");
    const { pin, calls } = controlledPin(store);
    render(<WindowPinButton placement="rail" pin={pin} />);
    expect(calls.map((c) => c.value)).toEqual([false]);
    expect(store.getItem(pinStorageKey("chat-1"))).toBe("false");
    await settle(() => calls[0].resolve());
    const button = screen.getByRole("button", { name: "窗口置顶" });
    expect(button.getAttribute("aria-pressed")).toBe("false");
    expect(button.style.width).toBe("40px");
  });

  it("changes the state once for a double press and shows it as pinned", async () => {
    const { pin, calls } = controlledPin();
    render(<WindowPinButton placement="floating" pin={pin} />);
    await settle(() => calls[0].resolve());
    const button = screen.getByRole("button");
    fireEvent.click(button);
    fireEvent.click(button);
    expect(calls.map((c) => c.value)).toEqual([false, true]);
    expect(button.style.opacity).toBe("0.5");
    await settle(() => calls[1].resolve());
    expect(button.getAttribute("aria-label")).toBe("取消窗口置顶");
    expect(button.getAttribute("aria-pressed")).toBe("true");
    expect(button.style.opacity).toBe("1");
    expect([button.style.width, button.style.position]).toEqual(["34px", "absolute"]);
    expect(button.querySelector("svg")?.getAttribute("data-filled")).toBe("true");
  });

  it("keeps the flag when the change fails, and logs the fixed text only", async () => {
    const { pin, calls, warn } = controlledPin();
    render(<WindowPinButton placement="rail" pin={pin} />);
    await settle(() => calls[0].resolve());
    fireEvent.click(screen.getByRole("button"));
    await settle(() => calls[1].reject("window gone"));
    expect(warn.mock.calls).toEqual([["Failed to change window pin state"]]);
    expect(screen.getByRole("button", { name: "窗口置顶" }).getAttribute("aria-pressed")).toBe("false");
    fireEvent.click(screen.getByRole("button"));
    expect(calls.map((c) => c.value)).toEqual([false, true, true]);
  });

  it.each([
    ["outside the desktop shell", { pin: null }],
    ["when hidden", { hidden: true }],
  ])("is not drawn %s", (_name, props) => {
    const { pin } = controlledPin();
    const { container } = render(<WindowPinButton placement="rail" pin={pin} {...props} />);
    expect(container.innerHTML).toBe("");
  });
});
