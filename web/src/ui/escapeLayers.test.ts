import { describe, expect, it } from "vitest";
import { EscapeLayerStack } from "./escapeLayers";

describe("EscapeLayerStack", () => {
  it("gives Escape to the top layer only, and to the next one once it is gone", () => {
    const stack = new EscapeLayerStack();
    const heard: string[] = [];
    stack.push(() => () => heard.push("page"));
    const popDialog = stack.push(() => () => heard.push("dialog"));
    expect(stack.handle("Escape")).toBe(true);
    popDialog();
    stack.handle("Escape");
    expect(heard).toEqual(["dialog", "page"]);
  });

  it("passes through a layer without a handler, and ignores other keys", () => {
    const stack = new EscapeLayerStack();
    const heard: string[] = [];
    stack.push(() => () => heard.push("page"));
    stack.push(() => null);
    expect(stack.handle("Enter")).toBe(false);
    expect(stack.handle("Escape")).toBe(true);
    expect(heard).toEqual(["page"]);
  });

  it("reports a key nobody took", () => {
    const stack = new EscapeLayerStack();
    stack.push(() => null);
    expect(stack.handle("Escape")).toBe(false);
  });

  it("removes the right layer when an inner one unmounts first", () => {
    const stack = new EscapeLayerStack();
    const heard: string[] = [];
    const popA = stack.push(() => () => heard.push("a"));
    stack.push(() => () => heard.push("b"));
    popA();
    stack.handle("Escape");
    popA();
    expect([heard, stack.depth]).toEqual([["b"], 1]);
  });
});
