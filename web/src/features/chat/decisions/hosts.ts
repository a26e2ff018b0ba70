// Which decision scenes a conversation row offers, and what each is asked.
import type { RowView } from "../list/rowView";

export interface RowDecisionHosts {
  // Under the user's own task message.
  skill: { text: string } | null;
  // Under an agent's reply: what was asked is the acceptance text, the reply the evidence.
  review: { text: string; evidence: string } | null;
}

export function decisionHostsFor(view: RowView, row: { recalled: boolean; local: boolean }): RowDecisionHosts {
  if (row.recalled || view.kind === "proactive") return { skill: null, review: null };
  // A message still on its way is not a task yet.
  const sent = !row.local || view.state === "local" || view.state === "hub";
  const skill = view.kind === "own" && sent && view.question.trim() !== "" ? { text: view.question } : null;
  const review = view.answer.trim() !== "" ? { text: view.question, evidence: view.answer } : null;
  return { skill, review };
}

// The chosen skill goes in front of what the composer already holds.
export const skillDraft = (label: string, draft: string): string => "/" + label + " " + draft;
