// Batch grant: keys (whole groups at once), then nodes, then a confirmation
// against the grants in force. The job lives in the window's job registry,
// so leaving the screen does not stop it and coming back shows its state.
import { useEffect, useState } from "react";
import type { HubConfig } from "#/hub/config";
import { formatBatchConfirmSummary, previewBatchSecretGrants, type SecretGrant } from "#/hub/secrets/batch";
import type { BatchProgress } from "#/hub/secrets/execute";
import { fetchSecretGrants } from "#/hub/secrets/grants";
import { fetchOrg } from "#/hub/org/departments";
import { countOffFilterSelectedTargets, selectVisibleTargets } from "#/hub/secrets/targets";
import { batchGrantScope, clearBatchGrantSession, getBatchGrantSession, retryBatchGrantSession, startBatchGrantJob, subscribeBatchGrantSession, type BatchGrantSession } from "#/hub/secrets/jobs";
import { useTranslation } from "#/i18n/translate";
import { theme } from "#/platform/appearance/theme";
import { AdminButton, AdminCard, AdminInput, AdminMuted, AdminNotice, AdminSelect } from "#/ui/adminPanel";
import { expiryPlan, filterBatchTargets, isDeployLease, type GrantWorld } from "./grantTargets";
import { NoExpiryConfirm, ValidityPicker } from "./ValidityFields";
import { vaultKeyLegacyPush } from "#/hub/nodeSecrets/distribute";
import "./texts";

interface KeyRef {
  key: string;
  group: string | null;
}

const phaseKey = (p: BatchProgress | null): string =>
  p?.stage === "reconcile" ? "grants.batch.phase.check" : p?.stage === "fallback" ? "grants.batch.phase.compat" : "grants.batch.phase.submit";

function useBatchSession(cfg: HubConfig): BatchGrantSession | null {
  const scope = batchGrantScope(cfg);
  const [session, setSession] = useState(() => getBatchGrantSession(scope));
  useEffect(() => subscribeBatchGrantSession(scope, (s) => setSession(s ? { ...s } : null)), [scope]);
  return session;
}

export function BatchGrant({ cfg, keys, world, onClose, onDone }: { cfg: HubConfig; keys: readonly KeyRef[]; world: GrantWorld; onClose(): void; onDone(): void }) {
  const { t } = useTranslation();
  const c = theme.colors;
  const session = useBatchSession(cfg);
  const [step, setStep] = useState<1 | 2 | 3>(1);
  const [pickedKeys, setPickedKeys] = useState<Set<string>>(new Set());
  const [pickedNodes, setPickedNodes] = useState<Set<string>>(new Set());
  const [query, setQuery] = useState("");
  const [machineId, setMachineId] = useState("");
  const [departmentId, setDepartmentId] = useState("");
  const [departmentNames, setDepartmentNames] = useState<Map<string, string>>(new Map());
  const [grants, setGrants] = useState<SecretGrant[] | null | "failed">(null);
  const [ttlSupported, setTtlSupported] = useState(true);
  const [ttl, setTtl] = useState<number | null>(null);
  const [confirmed, setConfirmed] = useState<Set<string>>(new Set());
  const [error, setError] = useState<string | null>(null);
  // The moment the confirmation was reached: grants in force are judged then.
  const [confirmAt, setConfirmAt] = useState(0);

  useEffect(() => {
    let live = true;
    // Deploy leases are no variables: they never make a grant "already there".
    void fetchSecretGrants(cfg).then((r) => {
      if (!live) return;
      setGrants(r.ok ? r.grants.filter((g) => !isDeployLease(g)) : "failed");
      if (r.ok && !r.ttlSupported) {
        setTtlSupported(false);
        setTtl(null);
      }
    });
    return () => {
      live = false;
    };
  }, [cfg]);

  useEffect(() => {
    if (!cfg.networkId) return;
    let live = true;
    fetchOrg(cfg, cfg.networkId).then(
      (org) => live && setDepartmentNames(new Map((org?.departments ?? []).map((d) => [d.id, d.name]))),
      () => undefined,
    );
    return () => {
      live = false;
    };
  }, [cfg]);

  const targets = world.targets;
  const machines = world.targets.filter((x) => x.kind === "daemon");
  const departments = [...new Set(world.targets.map((x) => x.departmentId).filter((d): d is string => !!d))]
    .map((id) => ({ id, name: departmentNames.get(id) ?? id }))
    .sort((a, b) => a.name.localeCompare(b.name, "zh"));
  const chosenTargets = targets.filter((x) => pickedNodes.has(x.id));
  const chosenKeys = keys.filter((k) => pickedKeys.has(k.key)).map((k) => k.key);
  const groups = [...new Set(keys.map((k) => k.group))];
  // Targets that would keep the key past a limited validity go only when ticked.
  const expiry = expiryPlan(ttl, ttlSupported, chosenTargets, confirmed);
  const sending = expiry.send;
  const preview = Array.isArray(grants) && step === 3 ? previewBatchSecretGrants(chosenKeys, sending, targets, grants, { now: confirmAt }) : null;

  const toggle = (set: Set<string>, id: string, on: boolean) => {
    const next = new Set(set);
    if (on) next.add(id);
    else next.delete(id);
    return next;
  };

  const start = () => {
    setError(null);
    const daemonOf: Record<string, string> = {};
    for (const x of sending) if (x.kind === "node" && x.daemonId) daemonOf[x.nodeId] = x.daemonId;
    const plan = { groups: [{ keys: chosenKeys, targets: sending.map((x) => ({ target_type: x.kind, target_id: x.nodeId })) }], ttlSeconds: ttl, daemonOf };
    // Targets too old for Hub grants get the key pushed into their own store.
    const legacyPush = cfg.networkId ? vaultKeyLegacyPush(cfg, cfg.networkId) : undefined;
    startBatchGrantJob(cfg, { plan, targets: sending, legacyPush }).then(onDone, (e: unknown) =>
      setError(e instanceof Error ? e.message : String(e)),
    );
  };

  if (session) {
    const o = session.outcome;
    return (
      <AdminCard title={t("grants.batch.open")} testId="batch-grant">
        {session.phase === "running" ? (
          <AdminMuted testId="batch-grant-state">
            {t("grants.batch.running", { phase: t(phaseKey(session.progress)), done: session.progress?.completed ?? 0, total: session.progress?.total ?? 0 })}
          </AdminMuted>
        ) : o && o.ok ? (
          <AdminNotice tone={o.summary.failed > 0 ? "warn" : "ok"} testId="batch-grant-state">
            {t("grants.batch.done", { created: o.summary.created, unchanged: o.summary.unchanged, conflicts: o.summary.conflicts, failed: o.summary.failed })}
          </AdminNotice>
        ) : (
          <AdminNotice tone="error" testId="batch-grant-state">
            {t("grants.batch.failed", { error: o?.error ?? "" })}
          </AdminNotice>
        )}
        {session.legacyText ? <AdminMuted>{t("grants.batch.phase.legacy") + " · " + session.legacyText}</AdminMuted> : null}
        <AdminMuted>{t("grants.batch.keepsRunning")}</AdminMuted>
        {session.phase !== "running" ? (
          <div style={{ display: "flex", gap: 8 }}>
            {o && o.summary.failed > 0 ? <AdminButton onPress={() => void retryBatchGrantSession(cfg, { targets }).then(onDone)}>{t("grants.batch.retry")}</AdminButton> : null}
            <AdminButton
              testId="batch-grant-close"
              onPress={() => {
                clearBatchGrantSession(batchGrantScope(cfg));
                onClose();
              }}
            >
              {t("grants.batch.close")}
            </AdminButton>
          </div>
        ) : null}
      </AdminCard>
    );
  }

  const shown = filterBatchTargets(world.targets, { query, machineId, departmentId });
  // Picks the filters hide still go: the step says how many.
  const offFilter = countOffFilterSelectedTargets(pickedNodes, shown);
  return (
    <AdminCard title={t("grants.batch.open")} testId="batch-grant" extra={<AdminButton onPress={onClose}>{t("grants.batch.close")}</AdminButton>}>
      <div style={{ display: "flex", gap: 12, fontSize: 12.5, color: c.textSecondary }}>
        {([1, 2, 3] as const).map((n) => (
          <span key={n} style={{ fontWeight: step === n ? 700 : 400, color: step === n ? c.text : undefined }}>
            {t(`grants.batch.step${n}`)}
          </span>
        ))}
      </div>
      {step === 1 ? (
        <div style={{ display: "flex", flexDirection: "column", gap: 4, fontSize: 13 }}>
          <div style={{ display: "flex", gap: 6, flexWrap: "wrap" }}>
            {groups.map((g) => (
              <AdminButton key={g ?? ""} onPress={() => setPickedKeys((s) => new Set([...s, ...keys.filter((k) => k.group === g).map((k) => k.key)]))}>
                {t("grants.batch.group", { name: g ?? t("grants.batch.ungrouped") })}
              </AdminButton>
            ))}
          </div>
          {keys.map((k) => (
            <label key={k.key} data-testid="batch-grant-key" data-key={k.key} style={{ display: "flex", gap: 6, alignItems: "center" }}>
              <input type="checkbox" checked={pickedKeys.has(k.key)} onChange={(e) => setPickedKeys((s) => toggle(s, k.key, e.target.checked))} />
              <span style={{ fontFamily: "ui-monospace, monospace" }}>{k.key}</span>
            </label>
          ))}
        </div>
      ) : null}
      {step === 2 ? (
        <div style={{ display: "flex", flexDirection: "column", gap: 4, fontSize: 13 }}>
          <div style={{ display: "flex", gap: 8, flexWrap: "wrap", alignItems: "center" }}>
            <div style={{ width: 220 }}>
              <AdminInput testId="batch-grant-search" placeholder={t("grants.batch.search")} value={query} onChange={(e) => setQuery(e.target.value)} />
            </div>
            {machines.length > 0 ? (
              <AdminSelect testId="batch-grant-machine" style={{ width: 180 }} value={machineId} onChange={(e) => setMachineId(e.target.value)}>
                <option value="">{t("grants.batch.allMachines")}</option>
                {machines.map((m) => (
                  <option key={m.nodeId} value={m.nodeId}>
                    {m.alias}
                  </option>
                ))}
              </AdminSelect>
            ) : null}
            {departments.length > 0 ? (
              <AdminSelect testId="batch-grant-department" style={{ width: 180 }} value={departmentId} onChange={(e) => setDepartmentId(e.target.value)}>
                <option value="">{t("grants.batch.allDepartments")}</option>
                {departments.map((d) => (
                  <option key={d.id} value={d.id}>
                    {d.name}
                  </option>
                ))}
              </AdminSelect>
            ) : null}
          </div>
          <div style={{ display: "flex", gap: 8, alignItems: "center", flexWrap: "wrap" }}>
            <AdminButton testId="batch-grant-pick-shown" disabled={shown.length === 0} onPress={() => setPickedNodes((s) => selectVisibleTargets(s, shown))}>
              {t("grants.batch.pickShown", { n: shown.length })}
            </AdminButton>
            <span data-testid="batch-grant-picked" style={{ fontSize: 12.5, color: c.textSecondary }}>
              {offFilter > 0 ? t("grants.batch.pickedOff", { n: pickedNodes.size, off: offFilter }) : t("grants.batch.picked", { n: pickedNodes.size })}
            </span>
          </div>
          {world.shared.length > 0 ? <AdminMuted testId="batch-grant-hidden">{t("grants.batch.hidden", { n: world.shared.length })}</AdminMuted> : null}
          {shown.length === 0 ? <AdminMuted>{t("grants.batch.none")}</AdminMuted> : null}
          {shown.map((x) => (
            <label key={x.id} data-testid="batch-grant-node" data-node={x.alias} data-kind={x.kind} style={{ display: "flex", gap: 6, alignItems: "center" }}>
              <input type="checkbox" checked={pickedNodes.has(x.id)} onChange={(e) => setPickedNodes((s) => toggle(s, x.id, e.target.checked))} />
              <span>{x.kind === "daemon" ? x.alias + t("grants.machine") : x.alias}</span>
              {x.kind === "daemon" ? <span style={{ fontSize: 11.5, color: c.textMuted }}>{t("grants.inherit")}</span> : x.daemonAlias ? <span style={{ fontSize: 11.5, color: c.textMuted }}>{t("grants.onMachine", { alias: x.daemonAlias })}</span> : null}
            </label>
          ))}
        </div>
      ) : null}
      {step === 3 ? (
        <div style={{ display: "flex", flexDirection: "column", gap: 6, fontSize: 13 }}>
          {preview ? <div data-testid="batch-grant-summary">{formatBatchConfirmSummary(preview)}</div> : null}
          <ValidityPicker group="batch-grant-ttl" ttl={ttl} supported={ttlSupported} onChange={setTtl} />
          <NoExpiryConfirm ask={expiry.ask} confirmed={confirmed} onChange={setConfirmed} />
        </div>
      ) : null}
      {!Array.isArray(grants) ? <AdminMuted testId="batch-grant-wait">{t("grants.batch.waitGrants")}</AdminMuted> : null}
      {error ? <AdminNotice tone="error">{error}</AdminNotice> : null}
      <div style={{ display: "flex", gap: 8 }}>
        {step > 1 ? <AdminButton onPress={() => setStep((s) => (s === 3 ? 2 : 1))}>{t("grants.batch.back")}</AdminButton> : null}
        {step < 3 ? (
          <AdminButton tone="primary" testId="batch-grant-next" disabled={step === 1 ? chosenKeys.length === 0 : chosenTargets.length === 0} onPress={() => {
              if (step === 2) setConfirmAt(Date.now());
              setStep(step === 1 ? 2 : 3);
            }}
          >
            {t("grants.batch.next")}
          </AdminButton>
        ) : (
          <AdminButton tone="primary" testId="batch-grant-start" disabled={!Array.isArray(grants) || !preview || preview.cells.every((x) => x.kind !== "create")} onPress={start}>
            {t("grants.batch.start")}
          </AdminButton>
        )}
      </div>
    </AdminCard>
  );
}
