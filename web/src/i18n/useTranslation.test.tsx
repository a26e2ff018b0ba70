// @vitest-environment happy-dom
import { act, cleanup, render, screen } from "@testing-library/react";
import { afterEach, expect, it } from "vitest";
import { registerTranslations, setLanguagePreference, useTranslation } from "./translate";

registerTranslations({ "x.switch": ["已停止 {n}", "Stopped {n}"] });

function Label() {
  const { t } = useTranslation();
  return <span data-testid="label">{t("x.switch", { n: 2 })}</span>;
}

afterEach(() => {
  cleanup();
  setLanguagePreference("zh");
});

it("a mounted consumer shows the other language's text as soon as the language changes", () => {
  setLanguagePreference("zh");
  render(<Label />);
  expect(screen.getByTestId("label").textContent).toBe("已停止 2");
  act(() => setLanguagePreference("en"));
  expect(screen.getByTestId("label").textContent).toBe("Stopped 2");
  act(() => setLanguagePreference("zh"));
  expect(screen.getByTestId("label").textContent).toBe("已停止 2");
});
