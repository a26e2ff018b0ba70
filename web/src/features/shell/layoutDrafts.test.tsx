// @vitest-environment happy-dom
import { cleanup, fireEvent, render, screen } from "@testing-library/react";
import { StrictMode } from "react";
import { afterEach, describe, expect, it } from "vitest";
import { DraftKeeperProvider, DraftPlace, useLayoutDraft } from "./layoutDrafts";

function Editor() {
  const [value, setValue] = useLayoutDraft("name", "suggested");
  return <input data-testid="name" value={value} onChange={(e) => setValue(e.target.value)} />;
}

interface FrameProps {
  layout: "phone" | "desktop";
  place?: string;
  // The screen is shown; its editor is mounted (a screen may bring it back only after a read).
  open?: boolean;
  editor?: boolean;
  keeper?: boolean;
}

// The two layouts put the screen under different parents, as the shell does.
function Frame({ layout, place = "acct|node:a", open = true, editor = true, keeper = true }: FrameProps) {
  const content = open ? (
    <DraftPlace key={place} place={place}>
      {editor ? <Editor /> : <span>loading</span>}
    </DraftPlace>
  ) : null;
  const tree = layout === "phone" ? <section>{content}</section> : <main><div>{content}</div></main>;
  return keeper ? <DraftKeeperProvider layout={layout}>{tree}</DraftKeeperProvider> : tree;
}

const typeName = (text: string) => fireEvent.change(screen.getByTestId("name"), { target: { value: text } });
const shown = () => (screen.getByTestId("name") as HTMLInputElement).value;

afterEach(cleanup);

describe("drafts across the layout swap", () => {
  it("keeps what was typed when the layout swaps, both ways and under StrictMode", () => {
    const view = render(<StrictMode><Frame layout="desktop" /></StrictMode>);
    typeName("发布助手");
    view.rerender(<StrictMode><Frame layout="phone" /></StrictMode>);
    expect(shown()).toBe("发布助手");
    typeName("发布助手2");
    view.rerender(<StrictMode><Frame layout="desktop" /></StrictMode>);
    expect(shown()).toBe("发布助手2");
  });

  it("hands the draft to an editor that comes back only after the swap", () => {
    const view = render(<Frame layout="desktop" />);
    typeName("typed");
    view.rerender(<Frame layout="phone" editor={false} />);
    view.rerender(<Frame layout="phone" />);
    expect(shown()).toBe("typed");
    // Taken once: closed and opened again without a swap, it starts afresh.
    view.rerender(<Frame layout="phone" editor={false} />);
    view.rerender(<Frame layout="phone" />);
    expect(shown()).toBe("suggested");
  });

  it.each<[string, FrameProps[]]>([
    ["the editor closed and opened again", [{ layout: "desktop", editor: false }, { layout: "desktop" }]],
    ["the screen left, then opened again in the other layout", [{ layout: "desktop", open: false }, { layout: "phone" }]],
    ["the screen left after a swap, before its editor came back", [{ layout: "phone", editor: false }, { layout: "phone", open: false }, { layout: "phone" }]],
    ["another subject taking the place in the same swap", [{ layout: "phone", place: "acct|node:b" }]],
    ["another account in the same swap", [{ layout: "phone", place: "other|node:a" }]],
    ["no shell frame around the screen", [{ layout: "phone", keeper: false }]],
  ])("starts afresh after %s", (_, steps) => {
    const view = render(<Frame layout="desktop" keeper={steps.every((s) => s.keeper !== false)} />);
    typeName("typed");
    for (const step of steps) view.rerender(<Frame {...step} />);
    expect(shown()).toBe("suggested");
  });
});
