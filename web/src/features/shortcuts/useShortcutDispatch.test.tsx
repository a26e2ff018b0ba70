// @vitest-environment happy-dom
import { act, cleanup, render } from "@testing-library/react";
import { afterEach, describe, expect, it, vi } from "vitest";
import { withBinding, EMPTY_SHORTCUT_PREFS } from "./bindings";
import { saveShortcutPrefs } from "./store";
import { useShortcutDispatch } from "./useShortcutDispatch";
import { useShortcutToast } from "./useShortcutToast";

afterEach(() => {
  cleanup();
  saveShortcutPrefs(EMPTY_SHORTCUT_PREFS);
  localStorage.clear();
  vi.useRealTimers();
});

function Root({ onScreen, enabled = true }: { onScreen: (s: string) => void; enabled?: boolean }) {
  useShortcutDispatch({ onScreen, enabled });
  const toast = useShortcutToast();
  return <output>{toast ?? ""}</output>;
}

const press = (init: KeyboardEventInit) => window.dispatchEvent(new KeyboardEvent("keydown", { bubbles: true, cancelable: true, ...init }));

describe("useShortcutDispatch", () => {
  it("calls the handler of the latest render, follows a saved rebinding, and stops when disabled", () => {
    const first = vi.fn();
    const second = vi.fn();
    const view = render(<Root onScreen={first} />);
    view.rerender(<Root onScreen={second} />);
    press({ key: "3", code: "Digit3", ctrlKey: true });
    expect(first).not.toHaveBeenCalled();
    expect(second).toHaveBeenCalledWith("scheduled");

    act(() => void saveShortcutPrefs(withBinding(EMPTY_SHORTCUT_PREFS, "nav.tab.org", "Mod+Alt+O")));
    press({ key: "o", code: "KeyO", ctrlKey: true, altKey: true });
    expect(second).toHaveBeenLastCalledWith("org");

    view.rerender(<Root onScreen={second} enabled={false} />);
    press({ key: "3", code: "Digit3", ctrlKey: true });
    expect(second).toHaveBeenCalledTimes(2);
  });

  it("a voice shortcut with no composer shows the notice, gone after 2000 ms", () => {
    vi.useFakeTimers();
    const view = render(<Root onScreen={() => {}} />);
    act(() => void press({ key: " ", code: "Space", ctrlKey: true, shiftKey: true }));
    expect(view.container.textContent).toMatch(/先打开一个会话|Open a conversation first/);
    act(() => void vi.advanceTimersByTime(2000));
    expect(view.container.textContent).toBe("");
  });
});
