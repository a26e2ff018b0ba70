// @vitest-environment happy-dom
import { act, cleanup, fireEvent, render, screen } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { setLanguagePreference } from "#/i18n/translate";
import { reportProfileUnauthorized } from "#/platform/credentials";
import { LoginScreen } from "./LoginScreen";

const signIn = () => Promise.resolve();
const type = (testId: string, value: string) => fireEvent.change(screen.getByTestId(testId), { target: { value } });

beforeEach(() => setLanguagePreference("zh"));
afterEach(cleanup);

describe("LoginScreen", () => {
  it("re-authenticating an expired sign-in: the expired heading, no register toggle, and the switch failure as the error", async () => {
    reportProfileUnauthorized("p-expired", "token_expired");
    const onCancelReauth = vi.fn(() => Promise.reject(new Error("没有其他可用账号，请重新验证当前账号")));
    render(
      <LoginScreen
        onSignIn={signIn}
        reauthProfile={{ profileId: "p-expired", serverUrl: "https://hub.example.com", username: "ann" }}
        onCancelReauth={onCancelReauth}
      />,
    );
    expect(screen.getByRole("heading", { level: 1 }).textContent).toBe("登录已过期，请重新登录");
    expect(screen.queryByTestId("entry-mode-toggle")).toBeNull();
    expect(screen.queryByTestId("entry-display-name")).toBeNull();
    expect((screen.getByTestId("entry-username") as HTMLInputElement).value).toBe("ann");
    await act(async () => fireEvent.click(screen.getByTestId("entry-switch-account")));
    expect(screen.getByTestId("entry-error").textContent).toBe("没有其他可用账号，请重新验证当前账号");
  });

  it("a bad address fails without a request, and editing any field clears the failure", async () => {
    const fetchSpy = vi.spyOn(globalThis, "fetch");
    render(<LoginScreen onSignIn={signIn} />);
    type("entry-address", "hub .com");
    type("entry-username", "ann");
    type("entry-password", "pw");
    await act(async () => fireEvent.click(screen.getByTestId("entry-submit")));
    expect(screen.getByTestId("entry-error").textContent).toContain("Hub 地址格式不对");
    expect(fetchSpy).not.toHaveBeenCalled();
    type("entry-password", "pw2");
    expect(screen.queryByTestId("entry-error")).toBeNull();
    fetchSpy.mockRestore();
  });

  it("toggling to register and back clears the error and swaps the submit text", () => {
    render(<LoginScreen onSignIn={signIn} initial={{ error: "注册失败: username already exists" }} />);
    fireEvent.click(screen.getByTestId("entry-mode-toggle"));
    expect(screen.queryByTestId("entry-error")).toBeNull();
    expect(screen.getByTestId("entry-submit").textContent).toBe("注册并登录");
    expect(screen.getByTestId("entry-display-name")).toBeTruthy();
    fireEvent.click(screen.getByTestId("entry-mode-toggle"));
    expect(screen.getByTestId("entry-submit").textContent).toBe("登录工作区");
  });

  it("shows a sign-in failure's detail with its hosts masked", () => {
    setLanguagePreference("en");
    render(
      <LoginScreen
        onSignIn={signIn}
        initial={{ failure: { kind: "unreachable", detail: "request to http://127.0.0.1:9/api/auth/login failed: Failed to connect to 127.0.0.1 port 9 after 0 ms" } }}
      />,
    );
    const box = screen.getByTestId("entry-error").textContent ?? "";
    expect(box).toContain("Cannot reach the Hub");
    expect(box).toContain("127.***.***.1");
    expect(box).not.toContain("127.0.0.1");
  });
});
