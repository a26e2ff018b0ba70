// @vitest-environment happy-dom
import { cleanup, render, screen } from "@testing-library/react";
import { afterEach, beforeEach, expect, it } from "vitest";
import { setLanguagePreference } from "#/i18n/translate";
import { FirstRunScreen } from "./FirstRunScreen";

const noop = () => {};

beforeEach(() => setLanguagePreference("zh"));
afterEach(cleanup);

it("while the local path runs: both options disabled, the stage on the local one, the daemon note, and the error's hosts masked", () => {
  render(
    <FirstRunScreen busy stage="daemon" error="connect ECONNREFUSED 10.0.0.5:9200 (https://hub.example.com/health)" onStartLocal={noop} onRemote={noop} />,
  );
  const local = screen.getByTestId("entry-local") as HTMLButtonElement;
  expect([local.disabled, (screen.getByTestId("entry-remote") as HTMLButtonElement).disabled]).toEqual([true, true]);
  expect(screen.getByTestId("entry-stage").textContent).toBe("正在准备本机 Agent 环境…");
  expect(screen.getByTestId("entry-daemon-note").textContent).toContain("约需 1–3 分钟");
  expect(screen.getByTestId("entry-error").textContent).toBe("connect ECONNREFUSED 10.***.***.5:9200 (https://h.e****.com/****)");
});
