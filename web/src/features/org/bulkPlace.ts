// Bulk placement: every unassigned agent on screen into one department, one
// save after the other (a Hub sees one write at a time, and a failure of one
// agent does not stop the others). The caller refreshes once at the end.
import type { MoveResult } from "#/hub/org/departments";
import type { PlacedAgent } from "./placement";

export interface BulkOutcome {
  ok: number;
  fail: number;
  // The agents that stayed where they were, with why.
  failures: Array<{ nodeId: string; result: MoveResult }>;
}

// Only agents that are unassigned now count: one placed meanwhile (or still
// waiting for its own save) is left alone.
export const bulkCandidates = (shown: readonly PlacedAgent[]): string[] => shown.filter((a) => a.departmentId === null && !a.demo).map((a) => a.nodeId);

export async function placeInTurn(
  nodeIds: readonly string[],
  move: (nodeId: string) => Promise<MoveResult>,
  onProgress?: (done: number) => void,
  signal?: AbortSignal,
): Promise<BulkOutcome> {
  const outcome: BulkOutcome = { ok: 0, fail: 0, failures: [] };
  for (const [i, nodeId] of nodeIds.entries()) {
    if (signal?.aborted) break;
    const result = await move(nodeId);
    if (result.ok) outcome.ok += 1;
    else {
      outcome.fail += 1;
      outcome.failures.push({ nodeId, result });
    }
    onProgress?.(i + 1);
  }
  return outcome;
}
