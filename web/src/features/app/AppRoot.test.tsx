// @vitest-environment happy-dom
import { act, cleanup, render, screen } from "@testing-library/react";
import { afterEach, describe, expect, it, vi } from "vitest";
import { AppRoot } from "./AppRoot";
import { decideWindowRole } from "./roles";
import { SessionController, type SessionDeps } from "./session";

afterEach(cleanup);

function controllerFor(inShell: boolean) {
  const window = decideWindowRole("", inShell);
  const deps = {
    window,
    profiles: { loadConfig: vi.fn(async () => null) },
    credentials: { onProfileUnauthorized: () => () => {} },
    registerStopScopeHook: () => () => {},
    setNetworkIdPersister: () => () => {},
    windows: { listenSessionChanged: () => () => {}, listenSettingsCategory: () => () => {} },
    knownSettingsCategory: (v: string | null) => v,
    applyStoredTheme: () => {},
    startPoll: () => () => {},
    warmResume: new Map(),
    log: () => {},
  } as unknown as SessionDeps;
  return { window, session: new SessionController(deps) };
}

describe("the account view without an account", () => {
  it.each([
    [true, "first-run"],
    [false, "login"],
  ])("in the shell %s shows %s after the loading view", async (inShell, testId) => {
    const { window, session } = controllerFor(inShell);
    const mounted = vi.fn();
    const { container } = render(<AppRoot window={window} query="" session={session} onAccountViewMounted={mounted} />);
    expect(screen.getByTestId("app-loading")).toBeTruthy();
    await act(() => session.restore());
    expect(screen.queryByTestId("app-loading")).toBeNull();
    expect(screen.getByTestId(testId)).toBeTruthy();
    expect(container.querySelector("[data-screen]")?.getAttribute("data-screen")).toBe("login");
    expect(mounted).toHaveBeenCalledTimes(1);
  });
});
