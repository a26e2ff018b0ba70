// Sends a save's writes one after another and stops at the first failure.
// Writes already made stay: the editor reloads the member to show them.
import type { SaveStep } from "./grantPayloads";

export interface SaveOutcome {
  saved: SaveStep["kind"][];
  failed: { kind: SaveStep["kind"]; reason: string } | null;
}

export async function runSaveSteps(steps: readonly SaveStep[], send: (step: SaveStep) => Promise<unknown>): Promise<SaveOutcome> {
  const saved: SaveStep["kind"][] = [];
  for (const step of steps) {
    try {
      await send(step);
    } catch (error) {
      return { saved, failed: { kind: step.kind, reason: error instanceof Error && error.message ? error.message : String(error) } };
    }
    saved.push(step.kind);
  }
  return { saved, failed: null };
}
