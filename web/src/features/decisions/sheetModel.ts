// What the suggestion sheet starts with and what its answer reads as.
import type { DecisionAdvice } from "./replies";
import type { DecisionEngine, DecisionScene } from "./session";

export const EXCERPT_MAX = 1200;

// The first 1200 UTF-16 units, as the inputs' maxLength counts them.
export function prefill(text: string, evidence?: string): { text: string; evidence: string; trimmed: boolean } {
  const reply = evidence ?? "";
  return { text: text.slice(0, EXCERPT_MAX), evidence: reply.slice(0, EXCERPT_MAX), trimmed: text.length > EXCERPT_MAX || reply.length > EXCERPT_MAX };
}

export interface AdviceLines {
  heading?: { key: string; params?: Record<string, string> };
  verdict?: string;
  candidateNote?: string;
  none?: string;
  groupNote?: string;
}

// The text keys of an answer, by scene and engine.
export function adviceLines(scene: DecisionScene, engine: DecisionEngine, advice: DecisionAdvice): AdviceLines {
  const local = engine === "local";
  if (scene === "review") {
    const verdict = local ? (advice.verdict === "missing" ? "dec.verdict.local.missing" : "dec.verdict.local.other") : `dec.verdict.${advice.verdict ?? "unclear"}`;
    return { heading: { key: "dec.review.heading" }, verdict, none: advice.candidate ? undefined : "dec.review.noReviewer" };
  }
  const out: AdviceLines = {};
  if (scene === "group") out.groupNote = "dec.group.noForward";
  if (advice.candidate) {
    if (advice.count === 1) out.candidateNote = "dec.candidate.onlyOne";
    return out;
  }
  out.none = scene === "skill" ? "dec.none.skill" : advice.count > 0 ? "dec.none.unclear" : local ? "dec.none.local" : "dec.none.remote";
  return out;
}

export const candidateActionKey = (scene: DecisionScene): string =>
  scene === "assignment" ? "dec.use.assignment" : scene === "skill" ? "dec.use.skill" : "dec.use.copy";
