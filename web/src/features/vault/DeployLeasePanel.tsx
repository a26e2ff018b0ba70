// "共享 OpenCode V2 · 仅部署命令授权（Vercel）": a shared service node never
// takes a key as a variable; its deploy tool may lease the Vercel keys, node
// by node, in memory only, once the node passed the deploy self-check. A
// new lease is pending until the node verifies it, so the panel reads again
// while any is pending.
import { useEffect, useMemo, useState } from "react";
import type { HubConfig } from "#/hub/config";
import type { SecretGrant } from "#/hub/secrets/batch";
import { createSecretGrantsApi } from "#/hub/secrets/grants";
import { useTranslation } from "#/i18n/translate";
import { theme } from "#/platform/appearance/theme";
import { AdminBadge, AdminButton, AdminMuted, AdminNotice } from "#/ui/adminPanel";
import { DEPLOY_LEASE_SCOPE, leaseEligibility, leaseStates, planDeployLease, type SharedNode } from "./grantTargets";
import "./texts";

export const LEASE_RECHECK_MS = 5000;

// `leases` are the key's leases as read at `readAt`; `onChanged` reads them
// again and must keep its identity.
export function DeployLeasePanel({
  cfg,
  vaultKey,
  shared,
  leases,
  readAt,
  onChanged,
}: {
  cfg: HubConfig;
  vaultKey: string;
  shared: readonly SharedNode[];
  leases: readonly SecretGrant[];
  readAt: number;
  onChanged(): void;
}) {
  const { t } = useTranslation();
  const c = theme.colors;
  const [picked, setPicked] = useState<Set<string>>(new Set());
  const [busy, setBusy] = useState(false);
  const [older, setOlder] = useState(false);
  const [line, setLine] = useState<{ tone: "ok" | "error"; text: string } | null>(null);
  const states = useMemo(() => leaseStates(leases, vaultKey, readAt), [leases, vaultKey, readAt]);
  const keyAllowed = leaseEligibility(vaultKey, { kind: "node", checked: true }) !== "key_not_allowed";
  const plan = planDeployLease(vaultKey, shared, picked, new Set(states.keys()));
  const pending = [...states.values()].includes("pending");
  // One read per period while a lease waits, timed from the last answer.
  useEffect(() => {
    if (!pending) return;
    const timer = setTimeout(onChanged, LEASE_RECHECK_MS);
    return () => clearTimeout(timer);
  }, [pending, leases, onChanged]);

  const create = async () => {
    if (!plan.key || plan.nodeIds.length === 0) return;
    setBusy(true);
    setLine(null);
    const r = await createSecretGrantsApi(cfg, {
      vault_key: plan.key,
      target_env_name: plan.key,
      targets: plan.nodeIds.map((id) => ({ target_type: "node", target_id: id })),
      usage_scope: DEPLOY_LEASE_SCOPE,
      delivery_mode: "memory_only",
    });
    setBusy(false);
    if (!r.ok) {
      if (r.code === "invalid_usage_scope") setOlder(true);
      else setLine({ tone: "error", text: r.error });
      // A lost answer may have created the lease: the grants are read again.
      if (r.outcomeUnknown) onChanged();
      return;
    }
    setPicked(new Set());
    setLine({ tone: "ok", text: t("grants.lease.created", { count: plan.nodeIds.length }) });
    onChanged();
  };

  return (
    <div data-testid="grant-lease" style={{ display: "flex", flexDirection: "column", gap: 8, paddingTop: 10, borderTop: `1px solid ${c.border}` }}>
      <div style={{ fontSize: 13, fontWeight: 600 }}>{t("grants.lease.title")}</div>
      <AdminMuted>{t("grants.lease.hint")}</AdminMuted>
      {older ? (
        <AdminNotice tone="warn" testId="grant-lease-older">
          {t("grants.lease.olderHub")}
        </AdminNotice>
      ) : null}
      {!keyAllowed ? (
        <AdminMuted testId="grant-lease-key">{t("secrets.grant.brokerKeyNotAllowed")}</AdminMuted>
      ) : (
        <>
          <div style={{ display: "flex", flexDirection: "column", gap: 4 }}>
            {shared.map((n) => {
              const state = states.get(n.nodeId);
              const canPick = !older && n.checked && state === undefined;
              return (
                <label key={n.nodeId} data-testid="grant-lease-node" data-node={n.alias} data-state={state ?? (n.checked ? "none" : "unchecked")} style={{ display: "flex", alignItems: "center", gap: 8, fontSize: 13, cursor: canPick ? "pointer" : "default" }}>
                  <input
                    type="checkbox"
                    disabled={!canPick}
                    checked={picked.has(n.nodeId) || state !== undefined}
                    onChange={(e) => {
                      const next = new Set(picked);
                      if (e.target.checked) next.add(n.nodeId);
                      else next.delete(n.nodeId);
                      setPicked(next);
                    }}
                  />
                  <span style={{ flex: 1, minWidth: 0 }}>{n.alias}</span>
                  {state === "verified" ? (
                    <AdminBadge tone="ok" testId="grant-lease-state">
                      {t("grants.lease.verified")}
                    </AdminBadge>
                  ) : state === "pending" ? (
                    <AdminBadge tone="warn" testId="grant-lease-state">
                      {t("grants.lease.pending")}
                    </AdminBadge>
                  ) : !n.checked ? (
                    <span data-testid="grant-lease-state" style={{ fontSize: 11.5, color: c.textMuted }}>
                      {t("secrets.reason.secret_broker_not_capable")}
                    </span>
                  ) : null}
                </label>
              );
            })}
          </div>
          <div>
            <AdminButton testId="grant-lease-create" disabled={busy || older || plan.nodeIds.length === 0} onPress={() => void create()}>
              {t("grants.lease.create")}
            </AdminButton>
          </div>
        </>
      )}
      {line ? (
        <AdminNotice tone={line.tone} testId="grant-lease-result">
          {line.text}
        </AdminNotice>
      ) : null}
    </div>
  );
}
