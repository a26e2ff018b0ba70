// @vitest-environment node
import { describe, expect, it } from "vitest";
import { adviceLines, prefill } from "./sheetModel";

describe("prefill", () => {
  it("keeps the first 1200 characters and says so", () => {
    const long = "需".repeat(1500);
    expect(prefill(long)).toEqual({ text: "需".repeat(1200), evidence: "", trimmed: true });
    expect(prefill("短", "x".repeat(1201)).trimmed).toBe(true);
    expect(prefill("短", "回复")).toEqual({ text: "短", evidence: "回复", trimmed: false });
  });
});

describe("adviceLines", () => {
  const candidate = { id: "n1", label: "web", detail: "" };
  it.each([
    ["review, remote, supported", "review", "jev", { count: 2, candidate, verdict: "supported" }, { heading: { key: "dec.review.heading" }, verdict: "dec.verdict.supported", none: undefined }],
    ["review, local, missing, no reviewer", "review", "local", { count: 0, candidate: null, verdict: "missing" }, { heading: { key: "dec.review.heading" }, verdict: "dec.verdict.local.missing", none: "dec.review.noReviewer" }],
    ["review, local, unclear", "review", "local", { count: 1, candidate, verdict: "unclear" }, { heading: { key: "dec.review.heading" }, verdict: "dec.verdict.local.other", none: undefined }],
    ["the only candidate", "assignment", "local", { count: 1, candidate }, { candidateNote: "dec.candidate.onlyOne" }],
    ["a group's candidate", "group", "jev", { count: 3, candidate }, { groupNote: "dec.group.noForward" }],
    ["no skill", "skill", "local", { count: 4, candidate: null }, { none: "dec.none.skill" }],
    ["none among several", "assignment", "gemini", { count: 4, candidate: null }, { none: "dec.none.unclear" }],
    ["none at all, local", "assignment", "local", { count: 0, candidate: null }, { none: "dec.none.local" }],
    ["none at all, remote", "group", "jev", { count: 0, candidate: null }, { groupNote: "dec.group.noForward", none: "dec.none.remote" }],
  ] as const)("%s", (_, scene, engine, advice, lines) => {
    expect(adviceLines(scene, engine, { scene, ...advice })).toEqual(lines);
  });
});
