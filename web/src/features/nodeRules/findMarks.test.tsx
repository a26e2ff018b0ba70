// @vitest-environment happy-dom
import { act, cleanup, render } from "@testing-library/react";
import { useRef } from "react";
import { afterEach, beforeAll, describe, expect, it } from "vitest";
import { findMatches } from "./editorRules";
import { unwrapMarks, wrapSpans } from "./findMarks";
import { useRulesFind } from "./useRulesFind";

// A container as React leaves it: adjacent text nodes of their own, nested blocks.
function fixture(): { root: HTMLElement; texts: Text[] } {
  const root = document.createElement("div");
  const texts = ["Keep rules ", "short; ", "rules", " are read."].map((t) => document.createTextNode(t));
  const p = document.createElement("p");
  p.append(texts[0], texts[1]);
  const b = document.createElement("b");
  b.append(texts[2]);
  p.append(b, texts[3]);
  const q = document.createElement("p");
  const last = document.createTextNode("Rules rule.");
  q.append(last);
  root.append(p, q);
  document.body.append(root);
  return { root, texts: [...texts, last] };
}

describe("find marks", () => {
  afterEach(() => document.body.replaceChildren());

  it.each([
    ["matches inside, at the start of and across text nodes", "rule", false],
    ["a match running over three nodes", "short; rules are", false],
    ["case-sensitive, at a node's very start", "Rules", true],
    ["no match", "absent", false],
  ])("%s: painted, then every node back as it was", (_, query, caseSensitive) => {
    const { root, texts } = fixture();
    const html = root.innerHTML;
    const text = root.textContent;
    const before = texts.map((t) => [t.parentNode, t.data]);
    const result = findMatches(root.textContent!, query, caseSensitive);
    const set = wrapSpans(root, result.matches, 0);
    // What is painted is exactly the matched text, the page's text unchanged.
    expect(root.textContent).toBe(text);
    const painted = [...root.querySelectorAll("mark")].map((m) => m.textContent).join("|");
    expect(painted.replace(/\|/g, "")).toBe(result.matches.map((m) => root.textContent!.slice(m.start, m.end)).join(""));
    const current = [...root.querySelectorAll("mark.current")].map((m) => m.textContent).join("");
    expect(current).toBe(result.matches[0] ? root.textContent!.slice(result.matches[0].start, result.matches[0].end) : "");

    unwrapMarks(set);
    expect(root.innerHTML).toBe(html);
    // React's own nodes, in their places with their text: nothing merged, nothing replaced.
    expect(texts.map((t) => [t.parentNode, t.data])).toEqual(before);
    expect(root.querySelector("p")!.childNodes.length).toBe(4);
  });
});

function Preview({ content, query, open }: { content: string[]; query: string; open: boolean }) {
  const ref = useRef<HTMLDivElement>(null);
  const found = useRulesFind(ref, { active: open, query, caseSensitive: false, current: 1, content: content.join("\n"), scroll: true, marks: true });
  return (
    <>
      <output data-testid="count">{found.matches.length}</output>
      <div ref={ref} data-testid="preview">
        {content.map((line, i) => (
          <p key={i}>
            {line}
            {i % 2 === 0 ? " (even)" : null}
          </p>
        ))}
      </div>
    </>
  );
}

describe("find marks under React", () => {
  beforeAll(() => {
    // The engine without a highlight registry.
    delete (globalThis as { Highlight?: unknown }).Highlight;
    const css = (globalThis as { CSS?: Record<string, unknown> }).CSS;
    if (css) delete css.highlights;
    Element.prototype.scrollIntoView ??= function () {};
  });
  afterEach(cleanup);

  it("React updates the text under the marks without doubling or losing any, and closing leaves none", () => {
    const view = render(<Preview content={["rule one", "two rules"]} query="rule" open />);
    const preview = () => view.getByTestId("preview");
    expect([...preview().querySelectorAll("mark")].map((m) => [m.textContent, m.classList.contains("current")])).toEqual([
      ["rule", false],
      ["rule", true],
    ]);
    expect(view.getByTestId("count").textContent).toBe("2");

    view.rerender(<Preview content={["a rule here", "no match", "rule, rule"]} query="rule" open />);
    expect(preview().textContent).toBe("a rule here (even)no matchrule, rule (even)");
    expect(preview().querySelectorAll("mark")).toHaveLength(3);
    expect(view.getByTestId("count").textContent).toBe("3");

    view.rerender(<Preview content={["a rule here", "no match", "rule, rule"]} query="rule" open={false} />);
    expect(preview().querySelectorAll("mark")).toHaveLength(0);
    expect(preview().textContent).toBe("a rule here (even)no matchrule, rule (even)");
    // React's text nodes stay apart: the line and its " (even)" are two nodes still.
    expect(preview().querySelector("p")!.childNodes).toHaveLength(2);
  });

  it("a press inside takes the marks out before it acts and puts them back after", async () => {
    const view = render(<Preview content={["rule one", "two rules"]} query="rule" open />);
    const preview = view.getByTestId("preview");
    preview.querySelector("p")!.dispatchEvent(new Event("pointerdown", { bubbles: true }));
    expect(preview.querySelectorAll("mark")).toHaveLength(0);
    await act(() => new Promise((r) => requestAnimationFrame(() => r(undefined))));
    expect(preview.querySelectorAll("mark")).toHaveLength(2);
  });
});
