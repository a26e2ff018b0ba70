// @vitest-environment node
import { describe, expect, it } from "vitest";
import { engineFormChanged, masterStateKey } from "./panelModel";
import type { DecisionSettings } from "./replies";

const off = { assignment: false, group: false, skill: false, review: false };
const base: DecisionSettings = { enabled: false, installed: true, revision: "2", engine: "local", features: off, project: "", configured: { jev: false, gemini: false } };

describe("the panel's words for the main switch", () => {
  it.each([
    [true, true, "dec.panel.state.live"],
    [false, true, "dec.panel.state.kept"],
    [true, false, "dec.panel.state.oneMore"],
    [false, false, "dec.panel.state.off"],
  ])("enabled %s, a scene on %s", (enabled, scene, key) => {
    expect(masterStateKey({ ...base, enabled, features: { ...off, review: scene } })).toBe(key);
  });
});

describe("saving the engine", () => {
  it.each([
    ["nothing changed", { engine: "local", project: "", credential: "" }, false],
    ["another engine", { engine: "jev", project: "", credential: "" }, true],
    ["a typed credential", { engine: "local", project: "", credential: "k" }, true],
    ["a Gemini project, trimmed", { engine: "gemini", project: " p-1 ", credential: "" }, true],
    ["the same Gemini project", { engine: "gemini", project: " p-1 ", credential: "" }, false],
  ] as const)("%s", (name, form, offered) => {
    const saved = name === "the same Gemini project" ? { ...base, engine: "gemini" as const, project: "p-1" } : base;
    expect(engineFormChanged(saved, form)).toBe(offered);
  });
});
