import { describe, expect, it } from "vitest";
import { handBackDraft, handBackToApply, readHandBack } from "./handBack";

describe("quick creation's hand-back", () => {
  it("round-trips the host, name and directory and keeps the draft's other keys", () => {
    const base = { fork: { alias: "a" }, name: "old" };
    const draft = handBackDraft(base, { daemonId: "d-1", name: "发布助手", workdir: "/srv/x" });
    expect(draft).toEqual({ fork: { alias: "a" }, daemon_node_id: "d-1", name: "发布助手", workdir: "/srv/x" });
    expect(readHandBack(draft)).toEqual({ daemonId: "d-1", name: "发布助手", workdir: "/srv/x" });
    // Nothing typed: the suggestion keeps applying, no empty fields travel.
    expect(handBackDraft(undefined, { daemonId: "", name: null, workdir: "" })).toEqual({});
    // An emptied name is what the user typed, and is kept as such.
    expect(readHandBack(handBackDraft(undefined, { daemonId: "d", name: "", workdir: "" })).name).toBe("");
  });

  it("ignores fields that are not text or far too long", () => {
    expect(readHandBack({ daemon_node_id: 7, name: ["x"], workdir: "a".repeat(5000) })).toEqual({ daemonId: "", name: null, workdir: "" });
  });

  it.each<[string, Parameters<typeof handBackToApply>[0], string[], ReturnType<typeof handBackToApply>]>([
    ["host still listed", { daemonId: "d-1", name: "n", workdir: "/w" }, ["d-0", "d-1"], { name: "n", workdir: "/w" }],
    ["host gone: nothing is applied", { daemonId: "d-9", name: "n", workdir: "/w" }, ["d-1"], null],
    ["no host named", { daemonId: "", name: "n", workdir: "" }, [], { name: "n", workdir: "" }],
    ["nothing typed", { daemonId: "d-1", name: null, workdir: "" }, ["d-1"], null],
  ])("%s", (_, handBack, listed, expected) => {
    expect(handBackToApply(handBack, listed)).toEqual(expected);
  });
});
