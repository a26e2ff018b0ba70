// The "权限" section of the node page: presets for what the node may do and
// who may reach it, and the advanced editors of the mode, the three lists
// and the management grants. Every edit is shown as its difference from the
// Hub's copy before it is saved, and saved by replaying that difference on
// the Hub's newest copy.
import { useEffect, useState, type ReactNode } from "react";
import { fetchNodeGrants, putNodeGrants, putNodeInboxAllowlist, putNodePeerAllowlist, putNodePermissionMode, putNodeToolAllowlist, type Grant } from "#/hub/access";
import type { HubConfig } from "#/hub/config";
import { fetchHubNode, type HubNode } from "#/hub/nodes/cache";
import { useTranslation } from "#/i18n/translate";
import { theme } from "#/platform/appearance/theme";
import { UI_FONT_FAMILY } from "#/theme/fonts";
import { Modal } from "#/ui/Modal";
import { Notice, PillButton } from "#/ui/sectionBits";
import {
  allowlistErrorText,
  applyGrantDiff,
  applyListDiff,
  deriveReach,
  deriveRole,
  diffGrants,
  diffList,
  emptyGrantDiff,
  EDIT_ONLY_CAPABILITIES,
  grantErrorText,
  grantKey,
  GRANT_CAPABILITIES,
  inboxListToSave,
  lifecycleGrantsOffered,
  LIFECYCLE_CAPABILITIES,
  modeErrorText,
  narrows,
  NODE_PERMISSION_MODES,
  parseListInput,
  reachInbox,
  readMode,
  roleSettings,
  STRICT_ENTRY,
  toolListToSave,
  type GrantDiff,
  type ListCheck,
  type NodeOwnerFacts,
  type PermissionMode,
  type Reach,
  type Role,
} from "./model";
import "./texts";

type ListKind = "peers" | "senders" | "tools";
const LIST_FIELDS: Record<ListKind, string[]> = { peers: ["peer_allowlist", "peers"], senders: ["inbox_allowlist", "senders"], tools: ["tool_allowlist", "tools"] };
const putList = (kind: ListKind, cfg: HubConfig, id: string, list: string[] | null) =>
  kind === "peers" ? putNodePeerAllowlist(cfg, id, list) : kind === "senders" ? putNodeInboxAllowlist(cfg, id, list) : putNodeToolAllowlist(cfg, id, list);

const text = (v: unknown) => (typeof v === "string" && v.trim() ? v.trim() : undefined);
function listOf(node: HubNode | null, kind: ListKind): string[] | null {
  for (const field of LIST_FIELDS[kind]) {
    const v = node?.[field];
    if (Array.isArray(v)) return v.filter((e): e is string => typeof e === "string");
  }
  return null;
}
const ownerFacts = (node: HubNode | null): NodeOwnerFacts => ({
  ownerUserId: text(node?.owner_user_id),
  ownerName: text(node?.owner_username) ?? text(node?.owner_name) ?? text(node?.owner),
  departmentId: text(node?.department_id),
});

interface Hub {
  mode: PermissionMode;
  lists: Record<ListKind, string[] | null>;
  grants: Grant[];
  grantsStatus: number;
  capabilities: string[];
}

const hubCopy = (node: HubNode | null, grants: { ok: boolean; grants?: Grant[]; status?: number; capabilities?: string[] }): Hub => ({
  mode: readMode(node?.permission_mode),
  lists: { peers: listOf(node, "peers"), senders: listOf(node, "senders"), tools: listOf(node, "tools") },
  grants: grants.ok ? (grants.grants ?? []) : [],
  grantsStatus: grants.ok ? 200 : (grants.status ?? 0),
  capabilities: grants.capabilities ?? [],
});

export function PermissionsSection({ cfg, nodeId, node: initialNode, readOnly }: { cfg: HubConfig; nodeId: string; node: HubNode | null; readOnly: boolean }) {
  const { t } = useTranslation();
  const c = theme.colors;
  const [node, setNode] = useState<HubNode | null>(initialNode);
  const [hub, setHub] = useState<Hub | null>(null);
  const [view, setView] = useState<"simple" | "advanced">("simple");
  const [note, setNote] = useState<{ text: string; error?: boolean } | null>(null);
  const [busy, setBusy] = useState(false);
  const [ask, setAsk] = useState<{ text: string; go(): void } | null>(null);
  const facts = ownerFacts(node);
  const viewerMay = (node?.viewer_can as { permission_mode?: unknown } | undefined)?.permission_mode !== false;

  const reload = async (): Promise<Hub> => {
    const [fresh, grants] = await Promise.all([fetchHubNode(cfg, { nodeId, force: true }), fetchNodeGrants(cfg, nodeId)]);
    const n = fresh.node ?? node;
    const copy = hubCopy(n, grants);
    setNode(n);
    setHub(copy);
    return copy;
  };

  // The page's copy of the node may be a poll old: the lists and presets
  // shown are the Hub's own, read with the grants when the section opens.
  useEffect(() => {
    let live = true;
    void Promise.all([fetchHubNode(cfg, { nodeId, force: true }), fetchNodeGrants(cfg, nodeId)]).then(([fresh, grants]) => {
      if (!live) return;
      const n = fresh.node ?? initialNode;
      setNode(n);
      setHub(hubCopy(n, grants));
    });
    return () => {
      live = false;
    };
  }, [cfg, nodeId]); // eslint-disable-line react-hooks/exhaustive-deps

  const run = async (step: () => Promise<string | { error: string }>) => {
    setBusy(true);
    setNote(null);
    try {
      const out = await step();
      setNote(typeof out === "string" ? { text: out } : { text: out.error, error: true });
    } finally {
      setBusy(false);
    }
  };

  const saveMode = async (mode: PermissionMode): Promise<string | { error: string }> => {
    const r = await putNodePermissionMode(cfg, nodeId, mode);
    if (!r.ok) return { error: modeErrorText(r, t) };
    await reload();
    return t("nodePerms.mode.saved", { mode: t(`nodePerms.mode.${mode}`) });
  };

  const saveList = async (kind: ListKind, mine: string[] | null, base: string[] | null): Promise<string | { error: string }> => {
    const current = (await reload()).lists[kind];
    const list = applyListDiff(current, diffList(base, mine), mine);
    const r = await putList(kind, cfg, nodeId, list && list.length ? list : null);
    if (!r.ok) return { error: allowlistErrorText(r, t) };
    await reload();
    return list && list.length ? t(`nodePerms.list.saved.${kind}`) : t("nodePerms.list.cleared");
  };

  const saveGrants = async (diff: GrantDiff): Promise<string | { error: string }> => {
    const current = await reload();
    const r = await putNodeGrants(cfg, nodeId, applyGrantDiff(current.grants, diff));
    if (!r.ok) return { error: grantErrorText(r, t) };
    setHub({ ...current, grants: r.grants });
    return t("nodePerms.grants.saved");
  };

  const chooseRole = (role: Exclude<Role, "custom">, current: Role) => {
    const settings = roleSettings(role, facts.departmentId);
    if (!settings || !hub) return;
    const go = () =>
      void run(async () => {
        if (settings.mode !== hub.mode) {
          const m = await saveMode(settings.mode);
          if (typeof m !== "string") return m;
        }
        const out = await saveGrants(diffGrants(hub.grants, settings.grants));
        // The mode stays written when the grants are refused: say which step held.
        return typeof out === "string" ? t("nodePerms.mode.saved", { mode: t(`nodePerms.role.${role}`) }) : { error: t("nodePerms.partial", { error: out.error }) };
      });
    if (current === "custom") setAsk({ text: t("nodePerms.role.replaceCustom", { to: t(`nodePerms.role.${role}`) }), go });
    else go();
  };

  const chooseReach = (reach: Exclude<Reach, "custom">, current: Reach) => {
    const next = reachInbox(reach, facts);
    if (!next.ok || !hub) return;
    const go = () => void run(() => saveList("senders", next.list, hub.lists.senders));
    if (narrows(current, reach)) setAsk({ text: t("nodePerms.reach.narrow", { to: t(`nodePerms.reach.${reach}`) }), go });
    else go();
  };

  if (!viewerMay) return <Notice text={t("nodePerms.notAllowed")} />;
  if (!hub) return <Notice text={t("nodePerms.loading")} />;
  const role = deriveRole(hub.mode, hub.grants);
  const reach = deriveReach(hub.lists.senders, facts);
  const disabled = busy || readOnly;
  const lifecycle = lifecycleGrantsOffered({ healthAnswered: true, grantsStatus: hub.grantsStatus, capabilities: hub.capabilities });

  return (
    <section data-testid="node-perms" data-view={view} style={{ display: "flex", flexDirection: "column", gap: 14, fontFamily: UI_FONT_FAMILY, color: c.text }}>
      <div style={{ display: "flex", alignItems: "center", gap: 12 }}>
        <div style={{ flex: 1, fontSize: 13, lineHeight: 1.6, color: c.textSecondary }}>{t("nodePerms.intro")}</div>
        <div style={{ display: "flex", gap: 4, flex: "none" }}>
          <PillButton label={t("nodePerms.simple")} active={view === "simple"} onPress={() => setView("simple")} testId="node-perms-simple" />
          <PillButton label={t("nodePerms.advanced")} active={view === "advanced"} onPress={() => setView("advanced")} testId="node-perms-advanced" />
        </div>
      </div>
      {note ? <Notice text={note.text} tone={note.error ? "error" : "muted"} testId="node-perms-result" /> : null}
      {view === "simple" ? (
        <>
          <Card title={t("nodePerms.roleQuestion")}>
            <Choices
              testId="node-perms-role"
              current={role}
              disabled={disabled}
              options={(["readonly", "member", "dept", "network"] as const).map((r) => ({ key: r, label: t(`nodePerms.role.${r}`), off: r === "dept" && !facts.departmentId ? t("nodePerms.reach.noDept") : undefined }))}
              onChoose={(r) => chooseRole(r as Exclude<Role, "custom">, role)}
            />
            <Help text={t(role === "readonly" ? "nodePerms.mode.readonly.help" : `nodePerms.role.${role}.help`)} />
          </Card>
          <Card title={t("nodePerms.reachQuestion")}>
            <Choices
              testId="node-perms-reach"
              current={reach}
              disabled={disabled}
              options={[
                { key: "all", label: t("nodePerms.reach.all") },
                { key: "dept", label: t("nodePerms.reach.dept"), off: !facts.departmentId ? t("nodePerms.reach.noDept") : !facts.ownerUserId && !facts.ownerName ? t("nodePerms.reach.noOwner") : undefined },
                { key: "custom", label: t("nodePerms.reach.custom") },
                { key: "owner", label: t("nodePerms.reach.owner"), off: !facts.ownerUserId && !facts.ownerName ? t("nodePerms.reach.noOwner") : undefined },
              ]}
              onChoose={(r) => (r === "custom" ? setView("advanced") : chooseReach(r as Exclude<Reach, "custom">, reach))}
            />
          </Card>
        </>
      ) : (
        <>
          <Card title={t("nodePerms.mode")}>
            <Choices
              testId="node-perms-mode"
              current={hub.mode}
              disabled={disabled}
              options={NODE_PERMISSION_MODES.map((m) => ({ key: m, label: t(`nodePerms.mode.${m}`) }))}
              onChoose={(m) => void run(() => saveMode(m as PermissionMode))}
            />
            <Help text={t(`nodePerms.mode.${hub.mode}.help`)} />
          </Card>
          {(["peers", "senders", "tools"] as const).map((kind) => (
            <ListEditor key={`${kind}:${JSON.stringify(hub.lists[kind])}`} kind={kind} base={hub.lists[kind]} disabled={disabled} onSave={(mine) => void run(() => saveList(kind, mine, hub.lists[kind]))} onProblem={(text) => setNote({ text, error: true })} />
          ))}
          <GrantsEditor key={JSON.stringify(hub.grants)} base={hub.grants} lifecycle={lifecycle} departmentId={facts.departmentId} disabled={disabled} onSave={(diff) => void run(() => saveGrants(diff))} />
        </>
      )}
      {ask ? (
        <Modal label={ask.text} onClose={() => setAsk(null)} testId="node-perms-confirm">
          <div style={{ fontSize: 14, lineHeight: 1.6, marginBottom: 16 }}>{ask.text}</div>
          <div style={{ display: "flex", justifyContent: "flex-end", gap: 8 }}>
            <PillButton label={t("nodePerms.cancel")} onPress={() => setAsk(null)} />
            <PillButton
              primary
              testId="node-perms-confirm-go"
              label={t("nodePerms.confirm")}
              onPress={() => {
                const go = ask.go;
                setAsk(null);
                go();
              }}
            />
          </div>
        </Modal>
      ) : null}
    </section>
  );
}

function Card({ title, children, testId }: { title: string; children: ReactNode; testId?: string }) {
  const c = theme.colors;
  return (
    <div data-testid={testId} style={{ border: `1px solid ${c.border}`, borderRadius: 10, background: c.card, padding: "12px 14px", display: "flex", flexDirection: "column", gap: 10 }}>
      <div style={{ fontSize: 13.5, fontWeight: 600 }}>{title}</div>
      {children}
    </div>
  );
}

const Help = ({ text }: { text: string }) => <div style={{ fontSize: 12.5, lineHeight: 1.6, color: theme.colors.textSecondary }}>{text}</div>;

function Choices({ options, current, onChoose, disabled, testId }: { options: Array<{ key: string; label: string; off?: string }>; current: string; onChoose(key: string): void; disabled: boolean; testId: string }) {
  return (
    <div data-testid={testId} data-current={current} style={{ display: "flex", gap: 6, flexWrap: "wrap" }}>
      {options.map((o) => (
        <PillButton key={o.key} testId={`${testId}-${o.key}`} label={o.label} title={o.off} active={o.key === current} disabled={disabled || !!o.off} onPress={() => o.key !== current && onChoose(o.key)} />
      ))}
    </div>
  );
}

function DiffLine({ added, removed }: { added: string[]; removed: string[] }) {
  const { t } = useTranslation();
  const c = theme.colors;
  if (added.length + removed.length === 0) return null;
  const chip = (sign: string, v: string, color: string) => (
    <span key={sign + v} style={{ padding: "1px 8px", borderRadius: 10, fontSize: 12, color, background: `color-mix(in srgb, ${color} 12%, transparent)`, whiteSpace: "nowrap" }}>
      {sign} {v}
    </span>
  );
  return (
    <div data-testid="node-perms-diff" style={{ display: "flex", gap: 6, flexWrap: "wrap", alignItems: "center", fontSize: 12, color: c.textSecondary }}>
      <span>{t("nodePerms.changes")}</span>
      {added.map((v) => chip("+", v, c.running))}
      {removed.map((v) => chip("−", v, c.failed))}
    </div>
  );
}

const inputStyle = () => {
  const c = theme.colors;
  return { boxSizing: "border-box" as const, width: "100%", padding: "7px 9px", borderRadius: 8, border: `1px solid ${c.border}`, background: c.bg, color: c.text, fontFamily: UI_FONT_FAMILY, fontSize: 13 };
};

function ListEditor({ kind, base, disabled, onSave, onProblem }: { kind: ListKind; base: string[] | null; disabled: boolean; onSave(list: string[] | null): void; onProblem(text: string): void }) {
  const { t } = useTranslation();
  const c = theme.colors;
  const shown = (base ?? []).filter((e) => e !== STRICT_ENTRY);
  const [draft, setDraft] = useState(shown.join(" "));
  const [strict, setStrict] = useState(!!base?.includes(STRICT_ENTRY));
  const entries = parseListInput(draft);
  const check: ListCheck = kind === "tools" ? toolListToSave(entries) : kind === "senders" ? inboxListToSave(entries, strict) : { ok: true, list: entries.length ? entries : null };
  const mine = check.ok ? check.list : null;
  const diff = diffList(base, mine);
  const changed = diff.added.length + diff.removed.length > 0 || (mine === null) !== (base === null);
  const save = () => {
    if (!check.ok) return onProblem(check.reason === "only_always" ? t("nodePerms.list.onlyAlways", { tools: check.tools.join("、") }) : t("nodePerms.list.strictNeedsSender"));
    onSave(mine);
  };
  return (
    <Card title={t(`nodePerms.list.${kind}`)} testId={`node-perms-list-${kind}`}>
      <textarea aria-label={t(`nodePerms.list.${kind}`)} data-testid={`node-perms-input-${kind}`} rows={2} value={draft} placeholder={t(`nodePerms.list.${kind}.placeholder`)} onChange={(e) => setDraft(e.target.value)} style={{ ...inputStyle(), resize: "vertical" }} />
      {kind === "senders" ? (
        <label style={{ display: "flex", gap: 6, alignItems: "center", fontSize: 12.5, color: c.textSecondary }}>
          <input type="checkbox" data-testid="node-perms-strict" checked={strict} onChange={(e) => setStrict(e.target.checked)} />
          {t("nodePerms.list.strict")}
        </label>
      ) : null}
      <div style={{ display: "flex", alignItems: "center", gap: 10 }}>
        <span style={{ fontSize: 12, color: c.textMuted }}>{base === null ? t("nodePerms.list.unrestricted") : ""}</span>
        <DiffLine added={diff.added} removed={diff.removed} />
        <div style={{ flex: 1 }} />
        <PillButton primary testId={`node-perms-save-${kind}`} label={t("nodePerms.save")} disabled={disabled || !changed} onPress={save} />
      </div>
    </Card>
  );
}

const grantLine = (g: Grant, t: (k: string, p?: Record<string, unknown>) => string) =>
  t("nodePerms.grant.line", {
    capability: t(`nodePerms.grant.cap.${g.capability}`),
    scope: g.scope_kind === "network" ? t("nodePerms.grant.scope.network") : t(`nodePerms.grant.scope.${g.scope_kind}`, { id: g.scope_id }),
    level: t(`nodePerms.grant.level.${g.level}`),
  });

function GrantsEditor({ base, lifecycle, departmentId, disabled, onSave }: { base: Grant[]; lifecycle: boolean; departmentId?: string; disabled: boolean; onSave(diff: GrantDiff): void }) {
  const { t } = useTranslation();
  const c = theme.colors;
  const [edited, setEdited] = useState<Grant[]>(base);
  const offered = GRANT_CAPABILITIES.filter((cap) => lifecycle || !LIFECYCLE_CAPABILITIES.includes(cap) || base.some((g) => g.capability === cap));
  const [cap, setCap] = useState<string>(offered[0]);
  const [scope, setScope] = useState<string>(departmentId ? "department" : "network");
  const [level, setLevel] = useState("edit");
  const diff = diffGrants(base, edited);
  const add = () => {
    const g: Grant = { capability: cap, scope_kind: scope, scope_id: scope === "department" ? (departmentId ?? "") : "", level: EDIT_ONLY_CAPABILITIES.includes(cap) ? "edit" : level };
    setEdited((list) => [...list.filter((x) => grantKey(x) !== grantKey(g)), g]);
  };
  const select = (value: string, set: (v: string) => void, options: Array<[string, string]>, testId: string) => (
    <select data-testid={testId} value={value} onChange={(e) => set(e.target.value)} style={{ ...inputStyle(), width: "auto" }}>
      {options.map(([k, label]) => (
        <option key={k} value={k}>
          {label}
        </option>
      ))}
    </select>
  );
  return (
    <Card title={t("nodePerms.grants")} testId="node-perms-grants">
      {edited.length === 0 ? <div style={{ fontSize: 12.5, color: c.textMuted }}>{t("nodePerms.grants.none")}</div> : null}
      {edited.map((g) => (
        <div key={grantKey(g)} data-testid="node-perms-grant" style={{ display: "flex", alignItems: "center", gap: 8, fontSize: 13 }}>
          <span style={{ flex: 1, color: g.capability === "node_delete" ? c.failed : c.text }}>{grantLine(g, t)}</span>
          <PillButton label="×" title={t("nodePerms.grants.remove", { grant: grantLine(g, t) })} disabled={disabled} onPress={() => setEdited((list) => list.filter((x) => grantKey(x) !== grantKey(g)))} />
        </div>
      ))}
      <div style={{ display: "flex", gap: 6, flexWrap: "wrap", alignItems: "center" }}>
        {select(cap, setCap, offered.map((k) => [k, t(`nodePerms.grant.cap.${k}`)]), "node-perms-grant-capability")}
        {select(scope, setScope, [["network", t("nodePerms.grant.scope.network")], ...(departmentId ? ([["department", t("nodePerms.grant.scope.departmentOwn")]] as Array<[string, string]>) : [])], "node-perms-grant-scope")}
        {EDIT_ONLY_CAPABILITIES.includes(cap) ? null : select(level, setLevel, [["edit", t("nodePerms.grant.level.edit")], ["read", t("nodePerms.grant.level.read")]], "node-perms-grant-level")}
        <PillButton testId="node-perms-grant-add" label={t("nodePerms.grants.add")} disabled={disabled} onPress={add} />
      </div>
      {lifecycle ? <div style={{ fontSize: 12, color: c.textSecondary }}>{t("nodePerms.grants.lifecycleHelp")}</div> : null}
      <div style={{ display: "flex", alignItems: "center", gap: 10 }}>
        <DiffLine added={[...diff.added.map((g) => grantLine(g, t)), ...diff.changed.map((x) => grantLine(x.to, t))]} removed={[...diff.removed.map((g) => grantLine(g, t)), ...diff.changed.map((x) => grantLine(x.from, t))]} />
        <div style={{ flex: 1 }} />
        <PillButton primary testId="node-perms-save-grants" label={t("nodePerms.save")} disabled={disabled || emptyGrantDiff(diff)} onPress={() => onSave(diff)} />
      </div>
    </Card>
  );
}
