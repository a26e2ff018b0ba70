// @vitest-environment happy-dom
import { cleanup, fireEvent, render, screen } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { setLanguagePreference } from "#/i18n/translate";
import { MarkdownText } from "./MarkdownText";

const opened = vi.hoisted(() => [] as string[]);
vi.mock("./openExternal", () => ({
  openExternal: async (url: string) => {
    opened.push(url);
    return true;
  },
}));

const measure = (text: string, px: number) => (text.length * px) / 2;
const show = (text: string, width = 600) => render(<MarkdownText contentWidth={width} measure={measure}>{text}</MarkdownText>).container;

beforeEach(() => {
  setLanguagePreference("zh");
  opened.length = 0;
});
afterEach(cleanup);

describe("MarkdownText", () => {
  it("opens web links outside through the opener and never navigates", () => {
    const root = show("read [the guide](https://a.b/guide) or https://c.d/x.");
    const links = Array.from(root.querySelectorAll("a"));
    expect(links.map((a) => [a.textContent, a.getAttribute("href"), a.getAttribute("rel")])).toEqual([
      ["the guide", "https://a.b/guide", "noopener noreferrer"],
      ["https://c.d/x", "https://c.d/x", "noopener noreferrer"],
    ]);
    const click = new MouseEvent("click", { bubbles: true, cancelable: true });
    links[0].dispatchEvent(click);
    expect(click.defaultPrevented).toBe(true);
    expect(opened).toEqual(["https://a.b/guide"]);
  });

  it.each([
    ["[run](javascript:alert(1))", "run"],
    ["[page](data:text/html,hi)", "page"],
    ["[here](//evil.example)", "here"],
    ["[up](HTTP://X)", "up"],
  ])("%j is plain text, not a link", (text, shown) => {
    const root = show(text);
    expect(root.querySelector("a")).toBeNull();
    expect(root.textContent).toBe(shown);
  });

  it("shows markup in a message as its text", () => {
    const root = show('<b>bold</b> <img src=x onerror="alert(1)">\n\n```html\n<script>x()</script>\n```');
    expect(root.querySelector("b, img, script")).toBeNull();
    expect(root.textContent).toContain('<b>bold</b> <img src=x onerror="alert(1)">');
    expect(root.querySelector("pre")?.textContent).toBe("<script>x()</script>");
  });

  it("folds a 41-line code block to 40 lines and opens it on request", () => {
    const code = Array.from({ length: 41 }, (_, i) => `l${i + 1}`).join("\n");
    const root = show("```\n" + code + "\n```");
    expect(root.querySelector("pre")?.textContent?.split("\n")).toHaveLength(40);
    fireEvent.click(screen.getByRole("button", { name: "展开还有 1 行" }));
    expect(root.querySelector("pre")?.textContent).toBe(code);
    expect(screen.getByRole("button", { name: "收起(共 41 行)" }).getAttribute("aria-expanded")).toBe("true");
  });

  it("scrolls a table whose columns do not fit, in a labelled region", () => {
    const table = "| a | b | c | d | e |\n|---|---|---|---|---|\n| 1x | 2x | 3x | 4x | 5x |";
    expect(show(table, 1000).querySelector('[data-testid="markdown-table"]')?.getAttribute("data-scroll")).toBe("false");
    cleanup();
    show(table, 200);
    expect(screen.getByRole("region", { name: "可横向滚动的表格" }).querySelector("table")).not.toBeNull();
  });

  it("draws Hub images only through the caller's renderer", () => {
    const text = "![shot](/api/files/f1)";
    expect(show(text).querySelector("img")).toBeNull();
    cleanup();
    const { container } = render(
      <MarkdownText contentWidth={600} renderImage={(b) => <span data-file={b.fileId}>{b.alt}</span>}>
        {text}
      </MarkdownText>,
    );
    expect(container.querySelector("[data-file]")?.getAttribute("data-file")).toBe("f1");
  });
});
