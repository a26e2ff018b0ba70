// Sends a save's writes one after another and stops at the first failure.
// Writes already made stay: the editor reloads the member to show them.

export interface SaveOutcome<K extends string = string> {
  saved: K[];
  failed: { kind: K; reason: string } | null;
}

export async function runSaveSteps<S extends { kind: string }>(steps: readonly S[], send: (step: S) => Promise<unknown>): Promise<SaveOutcome<S["kind"]>> {
  const saved: S["kind"][] = [];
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
