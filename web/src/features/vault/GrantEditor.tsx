// Which targets hold one vault key: the grants in force are read first (no
// change can be saved before), nodes and whole machines are ticked and
// unticked under a chosen validity, and one save grants the new ones and
// revokes the dropped ones. Shared OpenCode V2 nodes never take the key as a
// variable; they get a deploy-command lease of their own below.
import { useCallback, useEffect, useMemo, useState } from "react";
import type { HubConfig } from "#/hub/config";
import { distributeVaultKeyBatch } from "#/hub/nodeSecrets/distribute";
import { grantInForce, type SecretGrant } from "#/hub/secrets/batch";
import { createSecretGrantsApi, fetchSecretGrants, revokeSecretGrantApi } from "#/hub/secrets/grants";
import { legacyPushSummary } from "#/hub/secrets/jobs";
import { useTranslation } from "#/i18n/translate";
import { theme } from "#/platform/appearance/theme";
import { AdminBadge, AdminButton, AdminInput, AdminMuted, AdminNotice } from "#/ui/adminPanel";
import { diffGrantSelection, grantsOfKey, targetKey, tickedFromGrants } from "./grantEdits";
import { childSync, envNameConflicts, expiryPlan, grantExpiry, isDeployLease, SINGLE_GRANT_LISTED, validEnvName, type GrantWorld, type VaultTarget } from "./grantTargets";
import { NoExpiryConfirm, ValidityPicker } from "./ValidityFields";
import { DeployLeasePanel } from "./DeployLeasePanel";
import "./texts";

// Every grant of the network as read at `readAt`: another key may hold the
// variable name this one is to take.
type Held = { kind: "loading" } | { kind: "failed"; error: string } | { kind: "ready"; all: SecretGrant[]; ttlSupported: boolean; readAt: number };

export function targetLabel(world: GrantWorld, type: "node" | "daemon", id: string, fallback?: string): string {
  const found = world.targets.find((x) => x.kind === type && x.nodeId === id) ?? (type === "node" ? world.shared.find((n) => n.nodeId === id) : undefined);
  return found?.alias || fallback || id;
}

export function GrantEditor({ cfg, vaultKey, world, onChanged }: { cfg: HubConfig; vaultKey: string; world: GrantWorld; onChanged?(): void }) {
  const { t } = useTranslation();
  const c = theme.colors;
  const [held, setHeld] = useState<Held>({ kind: "loading" });
  const [envName, setEnvName] = useState(vaultKey);
  // The person's ticks, kept until the grants are read again; until then
  // the ticks are the grants in force under the variable name.
  const [picks, setPicks] = useState<{ sig: string; ticked: Set<string> } | null>(null);
  const [ttl, setTtl] = useState<number | null>(null);
  const [confirmed, setConfirmed] = useState<Set<string>>(new Set());
  const [busy, setBusy] = useState(false);
  const [revoking, setRevoking] = useState<string | null>(null);
  const [line, setLine] = useState<{ tone: "ok" | "error"; text: string } | null>(null);
  const [query, setQuery] = useState("");
  const [reload, setReload] = useState(0);
  const reread = useCallback(() => setReload((n) => n + 1), []);

  useEffect(() => {
    let live = true;
    void fetchSecretGrants(cfg).then((r) => {
      if (!live) return;
      if (!r.ok) return setHeld({ kind: "failed", error: r.error });
      setHeld({ kind: "ready", all: r.grants, ttlSupported: r.ttlSupported, readAt: Date.now() });
      if (!r.ttlSupported) setTtl(null);
    });
    return () => {
      live = false;
    };
  }, [cfg, vaultKey, reload]);

  const ready = held.kind === "ready" ? held : null;
  const nameOk = validEnvName(envName);
  const general = useMemo(() => (ready ? grantsOfKey(ready.all.filter((g) => !isDeployLease(g)), vaultKey, envName, ready.readAt) : []), [ready, vaultKey, envName]);
  const leases = useMemo(() => (ready ? ready.all.filter((g) => g.vault_key === vaultKey && isDeployLease(g) && grantInForce(g, ready.readAt)) : []), [ready, vaultKey]);
  const sig = String(ready?.readAt ?? 0);
  const ticked = picks?.sig === sig ? picks.ticked : tickedFromGrants(general);
  const setTicked = (next: Set<string>) => setPicks({ sig, ticked: next });
  const byId = useMemo(() => new Map(world.targets.map((x) => [x.id, x])), [world]);
  const edit = useMemo(() => (ready ? diffGrantSelection(general, ticked) : null), [ready, general, ticked]);
  const wanted = useMemo(() => (edit ? edit.add.map((a) => byId.get(targetKey(a.target_type, a.target_id))).filter((x): x is VaultTarget => x !== undefined) : []), [edit, byId]);
  const conflicts = ready ? envNameConflicts(ready.all, vaultKey, envName, wanted, ready.readAt) : new Map<string, string>();
  const adds = wanted.filter((x) => !conflicts.has(x.id));
  const plan = ready && nameOk ? expiryPlan(ttl, ready.ttlSupported, adds, confirmed) : null;
  const sendCount = plan?.send.length ?? 0;
  const revokeCount = edit?.revoke.length ?? 0;
  const q = query.trim().toLowerCase();
  const matching = world.targets.filter((x) => q === "" || x.alias.toLowerCase().includes(q) || (x.daemonAlias ?? "").toLowerCase().includes(q));
  const shown = matching.slice(0, SINGLE_GRANT_LISTED);

  const save = async () => {
    if (!edit || !plan) return;
    if (plan.blocked) return setLine({ tone: "error", text: plan.blocked });
    if (sendCount === 0 && revokeCount === 0) return;
    setBusy(true);
    setLine(null);
    let failed: string | null = null;
    let legacyText: string | null = null;
    if (sendCount > 0) {
      const r = await createSecretGrantsApi(cfg, {
        vault_key: vaultKey,
        target_env_name: envName,
        targets: plan.send.map((x) => ({ target_type: x.kind, target_id: x.nodeId })),
        ...(ttl !== null ? { ttl_seconds: ttl } : {}),
      });
      if (!r.ok) failed = r.error;
      else if (r.legacy_targets.length > 0 && cfg.networkId) {
        // Too old for Hub grants: the key goes into each node's own store.
        const pushed = await distributeVaultKeyBatch(
          cfg,
          cfg.networkId,
          vaultKey,
          r.legacy_targets.map((x) => ({ kind: x.target_type, nodeId: x.target_id, daemonId: byId.get(targetKey(x.target_type, x.target_id))?.daemonId })),
          null,
          envName !== vaultKey ? { storeKey: envName } : {},
        );
        const ok = pushed.filter((p) => p.ok).length;
        legacyText = legacyPushSummary(ok, pushed.length - ok);
      }
    }
    for (const id of edit.revoke) {
      const r = await revokeSecretGrantApi(cfg, id);
      if (!r.ok) failed = t("grants.revokeFailed", { error: r.error });
    }
    setBusy(false);
    setConfirmed(new Set());
    const done = t("grants.done", { add: sendCount, revoke: revokeCount });
    setLine(failed ? { tone: "error", text: failed } : { tone: "ok", text: legacyText ? `${done} ${legacyText}` : done });
    setReload((n) => n + 1);
    onChanged?.();
  };

  const revokeOne = async (grantId: string) => {
    setRevoking(grantId);
    const r = await revokeSecretGrantApi(cfg, grantId);
    setRevoking(null);
    setLine(r.ok ? null : { tone: "error", text: t("grants.revokeFailed", { error: r.error }) });
    setReload((n) => n + 1);
    onChanged?.();
  };

  if (held.kind === "loading") return <AdminMuted>{t("vault.loading")}</AdminMuted>;
  if (held.kind === "failed")
    return (
      <AdminNotice tone="error" testId="grant-read-failed">
        {t("grants.readFailed")} {held.error}
      </AdminNotice>
    );
  const heldKeys = tickedFromGrants(general);
  const current = [...general, ...leases];
  return (
    <div data-testid="grant-editor" data-key={vaultKey} style={{ display: "flex", flexDirection: "column", gap: 10 }}>
      {current.length > 0 ? (
        <div data-testid="grant-current" style={{ display: "flex", flexDirection: "column", gap: 4 }}>
          <div style={{ fontSize: 12.5, fontWeight: 600, color: c.textSecondary }}>{t("grants.current")}</div>
          {current.map((g) => {
            const sync = childSync(g);
            const expiry = grantExpiry(g);
            const label = targetLabel(world, g.target_type, g.target_id, g.target_alias);
            return (
              <div key={g.grant_id} data-testid="grant-current-row" data-target={label} style={{ display: "flex", alignItems: "center", gap: 8, fontSize: 12.5, padding: "4px 0", borderTop: `1px dashed ${c.border}` }}>
                <span style={{ flex: 1, minWidth: 0, overflow: "hidden", textOverflow: "ellipsis", whiteSpace: "nowrap" }}>
                  {g.target_type === "daemon" ? label + t("grants.machine") : label}
                </span>
                {isDeployLease(g) ? <AdminBadge tone="accent">{t("grants.lease.tag")}</AdminBadge> : null}
                {sync ? <span data-testid="grant-current-sync" style={{ color: c.textMuted }}>{t("grants.childSync", { done: sync.done, total: sync.total })}</span> : null}
                <span data-testid="grant-current-expiry" data-at={expiry ?? undefined} style={{ color: expiry ? c.text : c.textMuted }}>
                  {expiry ? t("grants.expiresAt", { at: expiry }) : t("grants.ttl.forever")}
                </span>
                <AdminButton testId="grant-current-revoke" disabled={revoking !== null} onPress={() => void revokeOne(g.grant_id)}>
                  {revoking === g.grant_id ? t("grants.revoking") : t("grants.revoke")}
                </AdminButton>
              </div>
            );
          })}
        </div>
      ) : null}
      {world.targets.length === 0 ? (
        <AdminMuted>{t("grants.noTargets")}</AdminMuted>
      ) : (
        <>
          {world.targets.length > 8 ? <AdminInput placeholder={t("grants.search")} value={query} onChange={(e) => setQuery(e.target.value)} /> : null}
          {world.targets.length > SINGLE_GRANT_LISTED ? (
            <AdminMuted testId="grant-too-many">{t("grants.tooMany", { n: world.targets.length })}</AdminMuted>
          ) : null}
          <div style={{ display: "grid", gridTemplateColumns: "repeat(auto-fill, minmax(220px, 1fr))", gap: 6 }}>
            {shown.map((x) => {
              const on = ticked.has(x.id);
              return (
                <label
                  key={x.id}
                  data-testid="grant-target"
                  data-node={x.alias}
                  data-kind={x.kind}
                  style={{
                    display: "flex",
                    alignItems: "center",
                    gap: 8,
                    padding: "7px 10px",
                    borderRadius: 8,
                    border: `1px solid ${on ? `color-mix(in srgb, ${c.accent} 45%, transparent)` : c.border}`,
                    background: on ? `color-mix(in srgb, ${c.accent} 8%, transparent)` : "transparent",
                    fontSize: 13,
                    cursor: "pointer",
                  }}
                >
                  <input
                    type="checkbox"
                    checked={on}
                    onChange={() => {
                      const next = new Set(ticked);
                      if (on) next.delete(x.id);
                      else next.add(x.id);
                      setTicked(next);
                    }}
                  />
                  <span style={{ flex: 1, minWidth: 0, display: "flex", flexDirection: "column" }}>
                    <span style={{ overflow: "hidden", textOverflow: "ellipsis", whiteSpace: "nowrap" }}>{x.kind === "daemon" ? x.alias + t("grants.machine") : x.alias}</span>
                    <span data-testid="grant-target-place" style={{ fontSize: 11.5, color: c.textMuted }}>
                      {x.kind === "daemon" ? t("grants.inherit") : x.daemonAlias ? t("grants.onMachine", { alias: x.daemonAlias }) : t("grants.standalone")}
                    </span>
                  </span>
                  {heldKeys.has(x.id) ? <AdminBadge tone="ok">{t("grants.granted")}</AdminBadge> : null}
                </label>
              );
            })}
          </div>
        </>
      )}
      <div style={{ display: "flex", alignItems: "center", gap: 8, fontSize: 12.5 }}>
        <span style={{ color: c.textSecondary }}>{t("grants.envName")}</span>
        <AdminInput testId="grant-env-name" value={envName} spellCheck={false} autoComplete="off" style={{ width: 240, fontFamily: "ui-monospace, monospace" }} onChange={(e) => setEnvName(e.target.value.trim())} />
      </div>
      {!nameOk ? (
        <AdminNotice tone="error" testId="grant-env-invalid">
          {t("grants.envInvalid")}
        </AdminNotice>
      ) : null}
      {conflicts.size > 0 ? (
        <AdminNotice tone="warn" testId="grant-env-conflicts">
          {[...conflicts].map(([id, other]) => (
            <div key={id} data-testid="grant-env-conflict">
              {(byId.get(id)?.alias ?? id) + t("grants.envConflictSep") + t("secrets.batch.conflictName", { key: other })}
            </div>
          ))}
        </AdminNotice>
      ) : null}
      <ValidityPicker group={`grant-ttl-${vaultKey}`} ttl={ttl} supported={held.ttlSupported} onChange={setTtl} />
      {plan ? <NoExpiryConfirm ask={plan.ask} confirmed={confirmed} onChange={setConfirmed} /> : null}
      <div style={{ display: "flex", alignItems: "center", gap: 10 }}>
        <AdminButton tone="primary" testId="grant-save" disabled={busy || !nameOk || (sendCount === 0 && revokeCount === 0)} onPress={() => void save()}>
          {busy ? t("grants.applying") : t("grants.apply")}
        </AdminButton>
        <span data-testid="grant-summary" style={{ fontSize: 12.5, color: c.textSecondary }}>
          {sendCount > 0 || revokeCount > 0 ? t("grants.summary", { add: sendCount, revoke: revokeCount }) : t("grants.noChange")}
        </span>
      </div>
      {line ? (
        <AdminNotice tone={line.tone} testId="grant-result">
          {line.text}
        </AdminNotice>
      ) : null}
      {world.shared.length > 0 ? <DeployLeasePanel cfg={cfg} vaultKey={vaultKey} shared={world.shared} leases={leases} readAt={held.readAt} onChanged={reread} /> : null}
    </div>
  );
}
