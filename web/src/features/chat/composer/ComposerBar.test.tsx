// @vitest-environment happy-dom
import { act, fireEvent, render, screen } from "@testing-library/react";
import { afterEach, describe, expect, it, vi } from "vitest";
import type { HubConfig } from "#/hub/config";
import imeKeys from "./imeKeyCases.json";

vi.mock("#/hub/status", () => ({ fetchStatus: vi.fn(async () => ({ sessions: [] })) }));
vi.mock("#/hub/poll/usePoll", () => ({ usePoll: () => {} }));

const { ComposerBar } = await import("./ComposerBar");
type Sent = Parameters<Parameters<typeof ComposerBar>[0]["onSend"]>[0];

const cfg = { serverUrl: "http://hub", token: "t", networkId: "n" } as HubConfig;

function mount(skills = [{ name: "deploy", description: "ship it" }]) {
  const sent: Sent[] = [];
  const asked: string[] = [];
  render(<ComposerBar cfg={cfg} alias="bot" draftKey="k" rows={() => []} onSend={(m) => sent.push(m)} onSideQuestion={(q) => asked.push(q)} skills={skills} />);
  const box = screen.getByTestId("chat-composer") as HTMLTextAreaElement;
  const type = (text: string) => fireEvent.change(box, { target: { value: text } });
  const key = (key: string, init: Record<string, unknown> = {}) => fireEvent.keyDown(box, { key, ...init });
  const selected = () => screen.queryAllByTestId("chat-slash-item").findIndex((el) => el.getAttribute("aria-selected") === "true");
  return { sent, asked, box, type, key, selected };
}

afterEach(() => {
  document.body.innerHTML = "";
});

describe("composer", () => {
  it("Enter sends, but not while an input method composes", () => {
    const c = mount();
    c.type("你好");
    c.key("Enter", { isComposing: true });
    c.key("Enter", { keyCode: 229 });
    c.key("Enter", { shiftKey: true });
    expect(c.sent).toEqual([]);
    c.key("Enter");
    expect(c.sent.map((m) => m.content)).toEqual(["你好"]);
    expect(c.box.value).toBe("");
  });

  it("the keydowns the real engine gives while an input method commits with Enter send nothing; the Enter after it sends", () => {
    const c = mount();
    c.type("你");
    for (const keydown of imeKeys.composing) c.key(keydown.key, keydown);
    expect(c.sent).toEqual([]);
    c.key(imeKeys.afterComposition.key, imeKeys.afterComposition);
    expect(c.sent.map((m) => m.content)).toEqual(["你"]);
  });

  it("the slash menu moves with the arrow keys, wraps, and Enter picks instead of sending", () => {
    const c = mount();
    c.type("/");
    expect(screen.getAllByTestId("chat-slash-item").map((el) => el.textContent)).toEqual([expect.stringContaining("/btw"), expect.stringContaining("/deploy")]);
    expect(c.selected()).toBe(0);
    c.key("ArrowUp");
    expect(c.selected()).toBe(1);
    c.key("ArrowDown");
    expect(c.selected()).toBe(0);
    c.key("ArrowDown");
    c.key("Enter");
    expect(c.box.value).toBe("/deploy ");
    expect(c.sent).toEqual([]);
    expect(screen.queryByTestId("chat-slash-menu")).toBeNull();
  });

  it("Escape closes the menu until the text changes, and a composing Enter does not pick", () => {
    const c = mount();
    c.type("/de");
    c.key("Enter", { keyCode: 229 });
    expect(c.box.value).toBe("/de");
    c.key("Escape");
    expect(screen.queryByTestId("chat-slash-menu")).toBeNull();
    c.type("/dep");
    expect(screen.getAllByTestId("chat-slash-item")).toHaveLength(1);
  });

  it("a side question leaves the chat, and /btw alone asks for one", async () => {
    const c = mount();
    c.type("/btw ");
    c.key("Escape");
    c.key("Enter");
    expect(screen.getByTestId("chat-composer-note").textContent).toContain("/btw");
    c.type("/btw where is the log?");
    await act(async () => c.key("Enter"));
    expect([c.asked, c.sent, c.box.value]).toEqual([["where is the log?"], [], ""]);
    c.type("\\/btw hello");
    c.key("Enter");
    expect(c.sent.map((m) => m.content)).toEqual(["/btw hello"]);
  });
});
