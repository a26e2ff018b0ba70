// Batch grants before the vault screen holds them: the preview against the
// grants in force, one button that runs the job of this window, and the
// job's progress and outcome, for the browser tests to read.
import { useEffect, useMemo, useState } from "react";
import type { HubConfig } from "#/hub/config";
import { formatBatchConfirmSummary, previewBatchSecretGrants, type GrantTarget } from "#/hub/secrets/batch";
import { fetchSecretGrants } from "#/hub/secrets/grants";
import { batchGrantScope, getBatchGrantSession, startBatchGrantJob, subscribeBatchGrantSession, type BatchGrantSession } from "#/hub/secrets/jobs";
import { theme } from "#/platform/appearance/theme";
import { UI_FONT_FAMILY } from "#/theme/fonts";

export interface BatchGrantsHostProps {
  cfg: HubConfig;
  keys: string[];
  targets: Array<{ nodeId: string; alias?: string; kind?: "node" | "daemon" }>;
}

export function BatchGrantsHost({ cfg, keys, targets }: BatchGrantsHostProps) {
  const grantTargets = useMemo<GrantTarget[]>(() => targets.map((x) => ({ id: `${x.kind ?? "node"}:${x.nodeId}`, kind: x.kind ?? "node", nodeId: x.nodeId, alias: x.alias })), [targets]);
  const scope = batchGrantScope(cfg);
  // Each read counts, so a test can wait for the read after a job.
  const [preview, setPreview] = useState<{ text: string; reads: number }>({ text: "", reads: 0 });
  const [session, setSession] = useState<BatchGrantSession | null>(() => getBatchGrantSession(scope));
  const [busy, setBusy] = useState<string | null>(null);

  useEffect(() => subscribeBatchGrantSession(scope, setSession), [scope]);
  // Read again whenever a job has finished.
  const finishedAt = session?.finishedAt;
  useEffect(() => {
    let live = true;
    void fetchSecretGrants(cfg).then((read) => {
      if (!live) return;
      const text = read.ok ? formatBatchConfirmSummary(previewBatchSecretGrants(keys, grantTargets, grantTargets, read.grants, { now: Date.now() })) : read.error;
      setPreview((p) => ({ text, reads: p.reads + 1 }));
    });
    return () => {
      live = false;
    };
  }, [cfg, keys, grantTargets, finishedAt]);

  const apply = () => {
    setBusy(null);
    try {
      void startBatchGrantJob(cfg, {
        plan: { groups: [{ keys, targets: grantTargets.map((x) => ({ target_type: x.kind, target_id: x.nodeId })) }] },
        targets: grantTargets,
      });
    } catch (e) {
      setBusy(e instanceof Error ? e.message : String(e));
    }
  };

  const c = theme.colors;
  const outcome = session?.outcome;
  return (
    <div style={{ flex: "1 1 auto", padding: 24, background: c.bg, color: c.text, fontFamily: UI_FONT_FAMILY, display: "flex", flexDirection: "column", gap: 12 }}>
      <div data-testid="batch-preview" data-reads={preview.reads}>
        {preview.text}
      </div>
      <button type="button" data-testid="batch-apply" disabled={session?.phase === "running"} onClick={apply}>
        apply
      </button>
      {busy && <div data-testid="batch-busy">{busy}</div>}
      <div data-testid="batch-phase">{session?.phase ?? "idle"}</div>
      <div data-testid="batch-progress">{session?.progress?.label ?? ""}</div>
      {outcome && (
        <div data-testid="batch-outcome" data-code={outcome.code ?? (outcome.ok ? "ok" : "")}>
          <div>{outcome.error ?? ""}</div>
          <pre data-testid="batch-summary">{JSON.stringify(outcome.summary)}</pre>
        </div>
      )}
    </div>
  );
}
