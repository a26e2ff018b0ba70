// "密钥库": the network's vault keys by group, adding or replacing a value
// (the value field is cleared as soon as the Hub answers, whatever the
// answer), and granting a key to nodes beside its row. Values are never
// read back: the list holds names, descriptions and groups only.
import { useEffect, useState } from "react";
import type { HubConfig } from "#/hub/config";
import { useAuthMe } from "#/hub/account/useAuthMe";
import { fetchHubNodes } from "#/hub/nodes/cache";
import { confusableSecretName } from "#/hub/nodeSecrets/forms";
import { ALL_GROUPS_FILTER, extractSecretGroups, groupSecretRows, UNGROUPED_FILTER } from "#/hub/secrets/groupRows";
import { findSimilarGroupName } from "#/hub/secrets/groups";
import { fetchSecretGrants } from "#/hub/secrets/grants";
import { batchGrantScope, getBatchGrantSession } from "#/hub/secrets/jobs";
import { deleteHubSecretApi, fetchHubSecrets, fetchSecretAuditLogs, updateSecretDeliveryModeApi, updateSecretGroupApi, updateSecretMetaApi } from "#/hub/secrets/vault";
import { useTranslation } from "#/i18n/translate";
import { theme } from "#/platform/appearance/theme";
import { AdminBadge, AdminButton, AdminCard, AdminField, AdminInput, AdminMuted, AdminNotice, AdminPage } from "#/ui/adminPanel";
import { Modal } from "#/ui/Modal";
import { BatchGrant } from "./BatchGrant";
import { deleteHoldersText, deleteResultText, keyHolders } from "./deleteFlow";
import { GrantEditor } from "./GrantEditor";
import { grantWorld, type GrantWorld } from "./grantTargets";
import { groupDoneLine, metaDoneLine, planMetaEdit, planVaultSave, similarVaultName, type SaveLine, type VaultKeyRow } from "./saveFlow";
import { vaultLoadFailure } from "./loadFailure";
import { runVaultSave } from "./saveRun";
import { ownsVaultNetwork } from "./vaultRights";
import "./texts";

interface KeyRow extends VaultKeyRow {
  group_name: string | null;
  deliveryMode: string;
  updatedAt: string;
  grants: number;
}

type List = { kind: "loading" } | { kind: "failed"; title: string; hint: string } | { kind: "ready"; rows: KeyRow[] };

const str = (v: unknown) => (typeof v === "string" && v.trim() !== "" ? v : null);

function rowsOf(keys: Array<Record<string, unknown>>): KeyRow[] {
  return keys
    .filter((k) => typeof k.key === "string")
    .map((k) => ({
      key: k.key as string,
      description: str(k.description),
      group: str(k.group_name),
      group_name: str(k.group_name),
      deliveryMode: typeof k.delivery_mode === "string" ? k.delivery_mode : "disk_0600",
      updatedAt: typeof k.updated_at === "string" ? k.updated_at.replace("T", " ").slice(0, 16) : "",
      grants: Array.isArray(k.grants) ? k.grants.length : 0,
    }));
}

export function VaultScreen({ cfg, grantsOnly = false }: { cfg: HubConfig; grantsOnly?: boolean }) {
  const { t } = useTranslation();
  const c = theme.colors;
  const [list, setList] = useState<List>({ kind: "loading" });
  const [world, setWorld] = useState<GrantWorld>({ targets: [], shared: [] });
  const [filter, setFilter] = useState(ALL_GROUPS_FILTER);
  const [open, setOpen] = useState<string | null>(null);
  const [reload, setReload] = useState(0);
  const [adding, setAdding] = useState(!grantsOnly);
  const [deleting, setDeleting] = useState<string | null>(null);
  const [editing, setEditing] = useState<string | null>(null);
  const [batch, setBatch] = useState(() => grantsOnly && getBatchGrantSession(batchGrantScope(cfg)) !== null);
  const [line, setLine] = useState<{ tone: "ok" | "error"; text: string } | null>(null);
  const [replacing, setReplacing] = useState<KeyRow | null>(null);
  // Values are the owner's to write; until the role is known the Hub's own
  // refusal stands in for the check.
  const me = useAuthMe(cfg);
  const owner = ownsVaultNetwork(me, cfg.networkId) !== false;

  useEffect(() => {
    let live = true;
    void fetchHubSecrets(cfg, { includeGrants: true }).then((r) => {
      if (!live) return;
      setList(r.ok ? { kind: "ready", rows: rowsOf(r.keys) } : { kind: "failed", ...vaultLoadFailure(r) });
    });
    return () => {
      live = false;
    };
  }, [cfg, reload]);

  useEffect(() => {
    let live = true;
    fetchHubNodes(cfg, { light: true }).then(
      (body) => live && setWorld(grantWorld(Array.isArray(body?.nodes) ? body.nodes : [])),
      () => live && setWorld({ targets: [], shared: [] }),
    );
    return () => {
      live = false;
    };
  }, [cfg]);

  const rows = list.kind === "ready" ? list.rows : [];
  const names = rows.map((r) => r.key);
  const groups = groupSecretRows(rows, filter);
  const groupNames = extractSecretGroups(rows);

  return (
    <AdminPage
      testId={grantsOnly ? "grants-screen" : "vault-screen"}
      title={grantsOnly ? t("grants.title") : t("vault.title")}
      subtitle={grantsOnly ? t("grants.subtitle") : t("vault.subtitle")}
      actions={
        <>
          <AdminButton testId="vault-refresh" onPress={() => setReload((n) => n + 1)}>
            {t("vault.refresh")}
          </AdminButton>
          {grantsOnly ? (
            <AdminButton tone="primary" testId="grants-batch" onPress={() => setBatch(true)}>
              {t("grants.batch.open")}
            </AdminButton>
          ) : null}
          {grantsOnly || !owner ? null : (
            <AdminButton
              tone="primary"
              testId="vault-add-toggle"
              onPress={() => {
                setReplacing(null);
                setAdding(!adding || replacing !== null);
              }}
            >
              {t("vault.add")}
            </AdminButton>
          )}
        </>
      }
    >
      {line ? (
        <AdminNotice tone={line.tone} testId="vault-line">
          {line.text}
        </AdminNotice>
      ) : null}
      {batch && grantsOnly ? (
        <BatchGrant cfg={cfg} keys={rows.map((r) => ({ key: r.key, group: r.group }))} world={world} onClose={() => setBatch(false)} onDone={() => setReload((n) => n + 1)} />
      ) : null}
      {deleting ? (
        <DeleteDialog
          cfg={cfg}
          vaultKey={deleting}
          world={world}
          onClose={() => setDeleting(null)}
          onDeleted={(text) => {
            setDeleting(null);
            // The list is read again; a failed read keeps the confirmed delete in view.
            void fetchHubSecrets(cfg, { includeGrants: true }).then((r) => {
              if (r.ok) {
                setList({ kind: "ready", rows: rowsOf(r.keys) });
                setLine({ tone: "ok", text });
              } else {
                setList((l) => (l.kind === "ready" ? { kind: "ready", rows: l.rows.filter((x) => x.key !== deleting) } : l));
                setLine({ tone: "error", text: t("vault.delete.refreshFailed", { name: deleting }) });
              }
            });
          }}
        />
      ) : null}
      {!owner && !grantsOnly ? <AdminNotice tone="warn" testId="vault-not-owner">{t("vault.notOwner")}</AdminNotice> : null}
      {adding && owner && !grantsOnly ? <AddKeyCard key={replacing?.key ?? ""} cfg={cfg} rows={rows} groupNames={groupNames} replacing={replacing} onSaved={() => setReload((n) => n + 1)} /> : null}
      {list.kind === "failed" ? (
        <AdminNotice tone="error" testId="vault-load-failed">
          <div style={{ fontWeight: 600 }}>{list.title}</div>
          <div data-testid="vault-load-hint">{list.hint}</div>
        </AdminNotice>
      ) : null}
      {list.kind === "loading" ? <AdminMuted>{t("vault.loading")}</AdminMuted> : null}
      {list.kind === "ready" && rows.length === 0 ? (
        <AdminCard>
          <AdminMuted testId="vault-empty">{t("vault.empty")}</AdminMuted>
        </AdminCard>
      ) : null}
      {rows.length > 0 ? (
        <div style={{ display: "flex", gap: 6, flexWrap: "wrap" }} data-testid="vault-groups">
          <Chip on={filter === ALL_GROUPS_FILTER} onPress={() => setFilter(ALL_GROUPS_FILTER)} label={t("vault.groupAll", { n: rows.length })} />
          {groupNames.map((g) => (
            <Chip key={g} on={filter === g} onPress={() => setFilter(g)} label={t("vault.groupNamed", { name: g, n: rows.filter((r) => r.group === g).length })} />
          ))}
          {rows.some((r) => r.group === null) ? (
            <Chip on={filter === UNGROUPED_FILTER} onPress={() => setFilter(UNGROUPED_FILTER)} label={t("vault.groupNone", { n: rows.filter((r) => r.group === null).length })} />
          ) : null}
        </div>
      ) : null}
      {groups.map((g) => (
        <AdminCard key={g.name ?? "none"} title={g.label}>
          {g.rows.map((row) => (
            <div key={row.key} data-testid="vault-row" data-key={row.key} style={{ borderTop: `1px solid ${c.border}`, paddingTop: 10, display: "flex", flexDirection: "column", gap: 8 }}>
              <div style={{ display: "flex", alignItems: "center", gap: 10 }}>
                <div style={{ flex: 1, minWidth: 0 }}>
                  <div style={{ display: "flex", alignItems: "center", gap: 8 }}>
                    <span style={{ fontFamily: "ui-monospace, monospace", fontSize: 13.5, fontWeight: 600 }}>{row.key}</span>
                    <AdminBadge>{row.deliveryMode === "memory_only" ? t("vault.memoryOnly") : t("vault.diskFile")}</AdminBadge>
                    <AdminBadge tone={row.grants > 0 ? "ok" : "plain"} testId="vault-row-grants">
                      {row.grants > 0 ? t("vault.grantCount", { n: row.grants }) : t("vault.noGrants")}
                    </AdminBadge>
                  </div>
                  {row.description ? <div style={{ fontSize: 12.5, color: c.textSecondary, marginTop: 3 }}>{row.description}</div> : null}
                  {confusableSecretName(row.key, names) ? (
                    <div data-testid="vault-row-confusable" style={{ fontSize: 12, color: c.blocked, marginTop: 3 }}>
                      {t("vault.confusableRow")}
                    </div>
                  ) : null}
                </div>
                <span data-testid="vault-row-updated" style={{ fontSize: 12, color: c.textMuted }}>{row.updatedAt ? t("vault.updated", { at: row.updatedAt }) : ""}</span>
                <AdminButton testId="vault-row-grant" onPress={() => setOpen(open === row.key ? null : row.key)}>
                  {t("vault.grants")}
                </AdminButton>
                {grantsOnly || !owner ? null : (
                  <AdminButton
                    testId="vault-row-replace"
                    onPress={() => {
                      setReplacing(row);
                      setAdding(true);
                    }}
                  >
                    {t("vault.replace")}
                  </AdminButton>
                )}
                {grantsOnly || !owner ? null : (
                  <AdminButton testId="vault-row-edit" onPress={() => setEditing(editing === row.key ? null : row.key)}>
                    {t("vault.edit")}
                  </AdminButton>
                )}
                {grantsOnly || !owner ? null : (
                  <AdminButton tone="danger" testId="vault-row-delete" onPress={() => setDeleting(row.key)}>
                    {t("vault.delete")}
                  </AdminButton>
                )}
              </div>
              {open === row.key ? <GrantEditor cfg={cfg} vaultKey={row.key} world={world} onChanged={() => setReload((n) => n + 1)} /> : null}
              {editing === row.key && !grantsOnly ? (
                <MetaEditor
                  cfg={cfg}
                  row={row}
                  onDone={(text, tone) => {
                    setEditing(null);
                    setLine(text ? { tone, text } : null);
                    setReload((n) => n + 1);
                  }}
                />
              ) : null}
              {open === row.key && grantsOnly ? <KeyPolicy cfg={cfg} vaultKey={row.key} mode={row.deliveryMode} owner={owner} onChanged={() => setReload((n) => n + 1)} /> : null}
            </div>
          ))}
        </AdminCard>
      ))}
    </AdminPage>
  );
}

function MetaEditor({ cfg, row, onDone }: { cfg: HubConfig; row: KeyRow; onDone(text: string, tone: "ok" | "error"): void }) {
  const { t } = useTranslation();
  const [description, setDescription] = useState(row.description ?? "");
  const [group, setGroup] = useState(row.group ?? "");
  const [error, setError] = useState<string | null>(null);
  const [busy, setBusy] = useState(false);
  const save = async () => {
    const plan = planMetaEdit(row, description, group);
    if (plan.kind === "refuse") return setError(plan.error);
    setBusy(true);
    const lines: string[] = [];
    let failed = false;
    if (plan.description !== undefined) {
      const r = await updateSecretMetaApi(cfg, row.key, plan.description ?? "");
      if (r.ok) lines.push(metaDoneLine(row.key, plan.description));
      else {
        lines.push(r.error);
        failed = true;
      }
    }
    if (plan.group !== undefined) {
      const r = await updateSecretGroupApi(cfg, row.key, plan.group);
      if (r.ok) lines.push(groupDoneLine(row.key, plan.group));
      else {
        lines.push(r.error);
        failed = true;
      }
    }
    setBusy(false);
    if (lines.length === 0) return onDone("", "ok");
    onDone(lines.join(" "), failed ? "error" : "ok");
  };
  return (
    <div data-testid="vault-meta-editor" style={{ display: "grid", gridTemplateColumns: "1fr 1fr auto", gap: 8, alignItems: "end" }}>
      <AdminField label={t("vault.description")}>
        <AdminInput testId="vault-meta-description" value={description} onChange={(e) => setDescription(e.target.value)} />
      </AdminField>
      <AdminField label={t("vault.group")}>
        <AdminInput testId="vault-meta-group" value={group} onChange={(e) => setGroup(e.target.value)} />
      </AdminField>
      <AdminButton tone="primary" testId="vault-meta-save" disabled={busy} onPress={() => void save()}>
        {t("vault.edit.save")}
      </AdminButton>
      {error ? (
        <div style={{ gridColumn: "1 / -1" }}>
          <AdminNotice tone="error">{error}</AdminNotice>
        </div>
      ) : null}
    </div>
  );
}

// Where granted nodes keep the key, and the key's recent audit trail
// (who did what and when; never a value).
function KeyPolicy({ cfg, vaultKey, mode, owner, onChanged }: { cfg: HubConfig; vaultKey: string; mode: string; owner: boolean; onChanged(): void }) {
  const { t } = useTranslation();
  const c = theme.colors;
  const [busy, setBusy] = useState(false);
  const [line, setLine] = useState<{ tone: "ok" | "error"; text: string } | null>(null);
  const [audit, setAudit] = useState<null | "loading" | { error: string } | Array<Record<string, unknown>>>(null);
  const memory = mode === "memory_only";
  const switchMode = async () => {
    setBusy(true);
    const r = await updateSecretDeliveryModeApi(cfg, vaultKey, memory ? "disk_0600" : "memory_only");
    setBusy(false);
    if (!r.ok) return setLine({ tone: "error", text: r.error });
    setLine({ tone: "ok", text: t(r.delivery_mode === "memory_only" ? "grants.policy.memoryDone" : "grants.policy.diskDone", { version: r.version, n: r.notified_count }) });
    onChanged();
  };
  const toggleAudit = () => {
    if (audit !== null) return setAudit(null);
    setAudit("loading");
    void fetchSecretAuditLogs(cfg, { key: vaultKey, limit: 20 }).then((r) => setAudit(r.ok ? r.logs : { error: r.error }));
  };
  const cell = (v: unknown) => (typeof v === "string" ? v : typeof v === "number" ? String(v) : "");
  return (
    <div data-testid="grant-policy" style={{ display: "flex", flexDirection: "column", gap: 6, fontSize: 12.5, paddingTop: 10, borderTop: `1px solid ${c.border}` }}>
      <div style={{ display: "flex", alignItems: "center", gap: 8, flexWrap: "wrap" }}>
        {/* Back to a file only by the owner; an administrator may only narrow. */}
        <AdminButton testId="grant-policy-switch" disabled={busy || (memory && !owner)} onPress={() => void switchMode()}>
          {memory ? t("grants.policy.toDisk") : t("grants.policy.toMemory")}
        </AdminButton>
        <AdminButton testId="grant-audit" onPress={toggleAudit}>
          {audit === null ? t("grants.audit.show") : t("grants.audit.hide")}
        </AdminButton>
      </div>
      <AdminMuted>{t("grants.policy.hint")}</AdminMuted>
      {line ? (
        <AdminNotice tone={line.tone} testId="grant-policy-result">
          {line.text}
        </AdminNotice>
      ) : null}
      {audit === "loading" ? <AdminMuted>{t("grants.audit.loading")}</AdminMuted> : null}
      {audit !== null && audit !== "loading" && !Array.isArray(audit) ? <AdminNotice tone="error">{audit.error}</AdminNotice> : null}
      {Array.isArray(audit) ? (
        audit.length === 0 ? (
          <AdminMuted>{t("grants.audit.empty")}</AdminMuted>
        ) : (
          <div data-testid="grant-audit-list" style={{ display: "flex", flexDirection: "column", gap: 2 }}>
            {audit.map((log, i) => (
              <div key={i} data-testid="grant-audit-row" style={{ display: "flex", gap: 10, color: c.textSecondary }}>
                <span data-testid="grant-audit-time">{cell(log.at ?? log.created_at).replace("T", " ").slice(0, 19)}</span>
                <span>{cell(log.actor ?? log.username)}</span>
                <span style={{ fontFamily: "ui-monospace, monospace" }}>{cell(log.action)}</span>
              </div>
            ))}
          </div>
        )
      ) : null}
    </div>
  );
}

type Holders = { kind: "loading" } | { kind: "ready"; names: string[] | null };

function DeleteDialog({ cfg, vaultKey, world, onClose, onDeleted }: { cfg: HubConfig; vaultKey: string; world: GrantWorld; onClose(): void; onDeleted(text: string): void }) {
  const { t } = useTranslation();
  const [holders, setHolders] = useState<Holders>({ kind: "loading" });
  const [busy, setBusy] = useState(false);
  const [error, setError] = useState<{ text: string; providers: string[] } | null>(null);

  useEffect(() => {
    let live = true;
    const names = new Map([...world.targets.map((n) => [n.nodeId, n.alias] as const), ...world.shared.map((n) => [n.nodeId, n.alias] as const)]);
    void fetchSecretGrants(cfg, { key: vaultKey, includeInactive: true }).then((r) => {
      if (live) setHolders({ kind: "ready", names: r.ok ? keyHolders(r.grants, vaultKey, names) : null });
    });
    return () => {
      live = false;
    };
  }, [cfg, vaultKey, world]);

  const run = async () => {
    setBusy(true);
    setError(null);
    const r = await deleteHubSecretApi(cfg, vaultKey);
    setBusy(false);
    if (r.ok) return onDeleted(deleteResultText(vaultKey, r.revoked_grants, r.notified_count));
    setError({ text: r.error, providers: r.code === "in_use_by_provider" && Array.isArray(r.providers) ? r.providers : [] });
  };

  return (
    <Modal label={t("vault.delete.title", { name: vaultKey })} width={520} testId="vault-delete-dialog" onClose={busy ? undefined : onClose}>
      <div style={{ display: "flex", flexDirection: "column", gap: 10, fontSize: 13.5, lineHeight: 1.55 }}>
        <div style={{ fontWeight: 600 }}>{t("vault.delete.title", { name: vaultKey })}</div>
        <div data-testid="vault-delete-holders">{holders.kind === "loading" ? t("vault.delete.checking") : deleteHoldersText(holders.names)}</div>
        <AdminNotice tone="warn">{t("vault.delete.warn")}</AdminNotice>
        {error ? (
          <AdminNotice tone="error" testId="vault-delete-error">
            {error.text}
          </AdminNotice>
        ) : null}
        {error && error.providers.length > 0 ? (
          <ul data-testid="vault-delete-providers" style={{ margin: 0, paddingLeft: 18 }}>
            {error.providers.map((p) => (
              <li key={p}>{p}</li>
            ))}
          </ul>
        ) : null}
        {busy ? <AdminMuted>{t("vault.delete.running")}</AdminMuted> : null}
        <div style={{ display: "flex", gap: 8, justifyContent: "flex-end" }}>
          <AdminButton disabled={busy} onPress={onClose}>
            {t("vault.delete.cancel")}
          </AdminButton>
          <AdminButton tone="danger" testId="vault-delete-confirm" disabled={busy || holders.kind === "loading"} onPress={() => void run()}>
            {t("vault.delete.confirm")}
          </AdminButton>
        </div>
      </div>
    </Modal>
  );
}

function Chip({ on, onPress, label }: { on: boolean; onPress(): void; label: string }) {
  const c = theme.colors;
  return (
    <button
      type="button"
      aria-pressed={on}
      onClick={onPress}
      style={{
        padding: "4px 12px",
        borderRadius: 999,
        border: `1px solid ${on ? c.accent : c.border}`,
        background: on ? `color-mix(in srgb, ${c.accent} 12%, transparent)` : "transparent",
        color: on ? c.accent : c.textSecondary,
        fontSize: 12.5,
        fontFamily: "inherit",
        cursor: "pointer",
      }}
    >
      {label}
    </button>
  );
}

// `replacing`: a new value for that key; its purpose and group stay unless edited here.
function AddKeyCard({ cfg, rows, groupNames, replacing, onSaved }: { cfg: HubConfig; rows: KeyRow[]; groupNames: string[]; replacing: KeyRow | null; onSaved(): void }) {
  const { t } = useTranslation();
  const [name, setName] = useState(replacing?.key ?? "");
  // Component state only, cleared on every answer and on unmount.
  const [value, setValue] = useState("");
  const [description, setDescription] = useState(replacing?.description ?? "");
  const [group, setGroup] = useState(replacing?.group ?? "");
  const [confirmSimilar, setConfirmSimilar] = useState(false);
  const [busy, setBusy] = useState(false);
  const [line, setLine] = useState<SaveLine | null>(null);
  const similar = similarVaultName(name, rows.map((r) => r.key));
  const similarGroup = group.trim() && !groupNames.includes(group.trim()) ? findSimilarGroupName(group.trim(), groupNames) : null;

  useEffect(() => () => setValue(""), []);

  const save = async () => {
    const plan = planVaultSave({ name, value, description, group }, rows, confirmSimilar);
    if (plan.kind === "refuse") return setLine({ tone: "error", text: plan.error });
    if (plan.kind === "confirm") return setLine({ tone: "warn", text: t("vault.confusable", { name: plan.similar }) });
    setBusy(true);
    setLine({ tone: "ok", text: t("vault.saving") });
    const result = await runVaultSave(cfg, plan);
    setValue("");
    setBusy(false);
    setLine(result.line);
    if (result.saved) {
      setConfirmSimilar(false);
      setName("");
      setDescription("");
      setGroup("");
      onSaved();
    }
  };

  return (
    <AdminCard testId="vault-add" title={replacing ? t("vault.replace") : t("vault.add")}>
      <div style={{ display: "grid", gridTemplateColumns: "repeat(auto-fit, minmax(240px, 1fr))", gap: 12 }}>
        <AdminField label={t("vault.name")}>
          <AdminInput testId="vault-name" value={name} spellCheck={false} autoComplete="off" onChange={(e) => setName(e.target.value)} />
        </AdminField>
        <AdminField label={t("vault.value")}>
          <AdminInput testId="vault-value" type="password" autoComplete="new-password" spellCheck={false} autoFocus={replacing !== null} value={value} onChange={(e) => setValue(e.target.value)} />
        </AdminField>
        <AdminField label={t("vault.description")}>
          <AdminInput testId="vault-description" value={description} maxLength={400} onChange={(e) => setDescription(e.target.value)} />
        </AdminField>
        <AdminField label={t("vault.group")}>
          <AdminInput testId="vault-group" value={group} list="vault-group-names" onChange={(e) => setGroup(e.target.value)} />
        </AdminField>
      </div>
      <datalist id="vault-group-names">
        {groupNames.map((g) => (
          <option key={g} value={g} />
        ))}
      </datalist>
      {similar ? (
        <AdminNotice tone="warn" testId="vault-confusable">
          {t("vault.confusable", { name: similar })}
          <label style={{ display: "flex", gap: 6, alignItems: "center", marginTop: 4 }}>
            <input type="checkbox" checked={confirmSimilar} onChange={(e) => setConfirmSimilar(e.target.checked)} />
            {t("vault.confusableConfirm")}
          </label>
        </AdminNotice>
      ) : null}
      {similarGroup ? (
        <div>
          <AdminButton onPress={() => setGroup(similarGroup)}>{t("vault.similarGroup", { name: similarGroup })}</AdminButton>
        </div>
      ) : null}
      <div style={{ display: "flex", gap: 10, alignItems: "center" }}>
        <AdminButton tone="primary" testId="vault-save" disabled={busy} onPress={() => void save()}>
          {busy ? t("vault.saving") : t("vault.save")}
        </AdminButton>
      </div>
      {line ? (
        <AdminNotice tone={line.tone} testId="vault-result">
          {line.text}
        </AdminNotice>
      ) : null}
    </AdminCard>
  );
}
