// Which nodes hold one vault key: the grants in force are read first (no
// change can be saved before), ticking and unticking nodes, and one save
// that grants the new ones and revokes the dropped ones.
import { useEffect, useMemo, useState } from "react";
import type { HubConfig } from "#/hub/config";
import type { SecretGrant } from "#/hub/secrets/batch";
import { createSecretGrantsApi, fetchSecretGrants, revokeSecretGrantApi } from "#/hub/secrets/grants";
import { useTranslation } from "#/i18n/translate";
import { theme } from "#/platform/appearance/theme";
import { AdminBadge, AdminButton, AdminInput, AdminMuted, AdminNotice } from "#/ui/adminPanel";
import { diffGrantSelection, editIsEmpty, grantsOfKey, targetKey, tickedFromGrants } from "./grantEdits";
import "./texts";

export interface GrantNode {
  nodeId: string;
  alias: string;
  name: string;
}

type Held = { kind: "loading" } | { kind: "failed"; error: string } | { kind: "ready"; grants: SecretGrant[] };

export function GrantEditor({ cfg, vaultKey, nodes, onChanged }: { cfg: HubConfig; vaultKey: string; nodes: readonly GrantNode[]; onChanged?(): void }) {
  const { t } = useTranslation();
  const c = theme.colors;
  const [held, setHeld] = useState<Held>({ kind: "loading" });
  const [ticked, setTicked] = useState<Set<string>>(new Set());
  const [busy, setBusy] = useState(false);
  const [line, setLine] = useState<{ tone: "ok" | "error"; text: string } | null>(null);
  const [query, setQuery] = useState("");
  const [reload, setReload] = useState(0);

  useEffect(() => {
    let live = true;
    void fetchSecretGrants(cfg, { key: vaultKey }).then((r) => {
      if (!live) return;
      if (!r.ok) return setHeld({ kind: "failed", error: r.error });
      const mine = grantsOfKey(r.grants, vaultKey, vaultKey, Date.now());
      setHeld({ kind: "ready", grants: mine });
      setTicked(tickedFromGrants(mine));
    });
    return () => {
      live = false;
    };
  }, [cfg, vaultKey, reload]);

  const edit = useMemo(() => (held.kind === "ready" ? diffGrantSelection(held.grants, ticked) : null), [held, ticked]);
  const shown = nodes.filter((n) => {
    const q = query.trim().toLowerCase();
    return q === "" || n.alias.toLowerCase().includes(q) || n.name.toLowerCase().includes(q);
  });

  const save = async () => {
    if (!edit || editIsEmpty(edit)) return;
    setBusy(true);
    setLine(null);
    let failed: string | null = null;
    if (edit.add.length > 0) {
      const r = await createSecretGrantsApi(cfg, { vault_key: vaultKey, target_env_name: vaultKey, targets: edit.add });
      if (!r.ok) failed = r.error;
    }
    for (const id of edit.revoke) {
      const r = await revokeSecretGrantApi(cfg, id);
      if (!r.ok) failed = t("grants.revokeFailed", { error: r.error });
    }
    setBusy(false);
    setLine(failed ? { tone: "error", text: failed } : { tone: "ok", text: t("grants.done", { add: edit.add.length, revoke: edit.revoke.length }) });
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
  const heldKeys = tickedFromGrants(held.grants);
  return (
    <div data-testid="grant-editor" data-key={vaultKey} style={{ display: "flex", flexDirection: "column", gap: 10 }}>
      {nodes.length === 0 ? (
        <AdminMuted>{t("grants.noTargets")}</AdminMuted>
      ) : (
        <>
          {nodes.length > 8 ? <AdminInput placeholder={t("grants.search")} value={query} onChange={(e) => setQuery(e.target.value)} /> : null}
          <div style={{ display: "grid", gridTemplateColumns: "repeat(auto-fill, minmax(200px, 1fr))", gap: 6 }}>
            {shown.map((n) => {
              const k = targetKey("node", n.nodeId);
              const on = ticked.has(k);
              return (
                <label
                  key={n.nodeId}
                  data-testid="grant-target"
                  data-node={n.alias}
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
                      if (on) next.delete(k);
                      else next.add(k);
                      setTicked(next);
                    }}
                  />
                  <span style={{ flex: 1, minWidth: 0, overflow: "hidden", textOverflow: "ellipsis", whiteSpace: "nowrap" }}>{n.name || n.alias}</span>
                  {heldKeys.has(k) ? <AdminBadge tone="ok">{t("grants.granted")}</AdminBadge> : <span style={{ fontSize: 11.5, color: c.textMuted }}>{t("grants.standalone")}</span>}
                </label>
              );
            })}
          </div>
        </>
      )}
      <div style={{ display: "flex", alignItems: "center", gap: 10 }}>
        <AdminButton tone="primary" testId="grant-save" disabled={busy || !edit || editIsEmpty(edit)} onPress={() => void save()}>
          {busy ? t("grants.applying") : t("grants.apply")}
        </AdminButton>
        <span data-testid="grant-summary" style={{ fontSize: 12.5, color: c.textSecondary }}>
          {edit && !editIsEmpty(edit) ? t("grants.summary", { add: edit.add.length, revoke: edit.revoke.length }) : t("grants.noChange")}
        </span>
      </div>
      {line ? (
        <AdminNotice tone={line.tone} testId="grant-result">
          {line.text}
        </AdminNotice>
      ) : null}
    </div>
  );
}

export function nodesForGrants(body: { nodes?: unknown[] } | null | undefined): GrantNode[] {
  const rows = Array.isArray(body?.nodes) ? body.nodes : [];
  const out: GrantNode[] = [];
  for (const n of rows) {
    if (!n || typeof n !== "object") continue;
    const r = n as Record<string, unknown>;
    const nodeId = typeof r.node_id === "string" ? r.node_id : "";
    const alias = typeof r.alias === "string" ? r.alias : "";
    if (!nodeId || !alias || r.kind === "daemon") continue;
    out.push({ nodeId, alias, name: typeof r.name === "string" && r.name.trim() ? r.name : alias });
  }
  return out.sort((a, b) => a.name.localeCompare(b.name, "zh", { numeric: true }));
}
