// The member editor's agent groups: granted by ticking, and created,
// renamed and deleted in place. A new group holds the agents ticked in the
// editor at that moment. Deleting asks first, naming how many members lose
// the access they had through the group.
import { useState, type CSSProperties } from "react";
import { createAgentGroup, deleteAgentGroup, fetchAgentGrants, fetchAgentGroups, fetchNetworkMembers, renameAgentGroup, type AgentGroup } from "#/hub/account/api";
import type { HubConfig } from "#/hub/config";
import "#/i18n/tables/memberAccess";
import { useTranslation } from "#/i18n/translate";
import { theme } from "#/platform/appearance/theme";
import { UI_FONT_FAMILY } from "#/theme/fonts";
import { Modal } from "#/ui/Modal";
import { granteeCount, validAgentGroupName } from "./agentGroupEdits";

export interface AgentGroupListProps {
  cfg: HubConfig;
  networkId: string;
  groups: readonly AgentGroup[];
  granted: ReadonlySet<string>;
  pickedNodeIds: readonly string[];
  onToggle(groupId: string): void;
  // The Hub's list after a write; `deleted` names a group that is gone.
  onGroups(groups: AgentGroup[], deleted?: string): void;
}

type Editing = { kind: "create"; name: string } | { kind: "rename"; id: string; name: string } | null;

export function AgentGroupList({ cfg, networkId, groups, granted, pickedNodeIds, onToggle, onGroups }: AgentGroupListProps) {
  const { t } = useTranslation();
  const c = theme.colors;
  const [editing, setEditing] = useState<Editing>(null);
  const [deleting, setDeleting] = useState<{ group: AgentGroup; count: number | null } | null>(null);
  const [busy, setBusy] = useState(false);
  const [error, setError] = useState<string | null>(null);
  const nameOf = (g: AgentGroup) => g.name ?? g.group_id;

  const write = async (action: () => Promise<unknown>, deleted?: string) => {
    setBusy(true);
    setError(null);
    try {
      await action();
      setEditing(null);
      setDeleting(null);
    } catch (e) {
      setError(t("users.saveFailed", { reason: e instanceof Error ? e.message : String(e) }));
    }
    try {
      onGroups((await fetchAgentGroups(cfg, networkId)) ?? [], deleted);
    } catch {
      // The list stays as it was; the error line says why.
    }
    setBusy(false);
  };
  const submit = () => {
    if (!editing) return;
    if (!validAgentGroupName(editing.name)) return setError(t("users.err.groupName"));
    const name = editing.name.trim();
    void write(() => (editing.kind === "create" ? createAgentGroup(cfg, networkId, { name, node_ids: [...pickedNodeIds] }) : renameAgentGroup(cfg, networkId, editing.id, name)));
  };
  // The members who hold the group are counted when the deletion is asked.
  const askDelete = async (group: AgentGroup) => {
    setDeleting({ group, count: null });
    try {
      const members = await fetchNetworkMembers(cfg, networkId);
      const lists = await Promise.all(members.filter((m) => (m.agent_group_count ?? 0) > 0).map((m) => fetchAgentGrants(cfg, networkId, m.user_id).catch(() => null)));
      setDeleting((d) => (d && d.group.group_id === group.group_id ? { group, count: granteeCount(lists as Array<{ group_grants?: unknown } | null>, group.group_id) } : d));
    } catch {
      setDeleting((d) => (d && d.group.group_id === group.group_id ? { group, count: 0 } : d));
    }
  };

  const small: CSSProperties = { padding: "3px 9px", borderRadius: 7, border: `1px solid ${c.border}`, background: "transparent", color: c.text, fontFamily: UI_FONT_FAMILY, fontSize: 12, cursor: "pointer" };
  const input: CSSProperties = { flex: 1, minWidth: 0, padding: "5px 9px", borderRadius: 7, border: `1px solid ${c.border}`, background: c.bg, color: c.text, fontFamily: UI_FONT_FAMILY, fontSize: 12.5 };
  const nameForm = (testId: string) =>
    editing ? (
      <form
        data-testid={testId}
        style={{ display: "flex", flex: 1, gap: 6 }}
        onSubmit={(e) => {
          e.preventDefault();
          submit();
        }}
      >
        <input data-testid="agent-group-name" autoFocus value={editing.name} placeholder={t("users.groups.name")} onChange={(e) => setEditing({ ...editing, name: e.target.value })} style={input} />
        <button type="submit" data-testid="agent-group-save" disabled={busy} style={small}>
          {t("users.groups.save")}
        </button>
        <button type="button" style={small} onClick={() => setEditing(null)}>
          {t("users.cancel")}
        </button>
      </form>
    ) : null;

  return (
    <div data-testid="agent-groups">
      <ul style={{ border: `1px solid ${c.border}`, borderRadius: 10, maxHeight: 220, overflowY: "auto", padding: 4, listStyle: "none", margin: "8px 0 0" }}>
        {groups.length === 0 && editing?.kind !== "create" ? <li style={{ padding: 8, fontSize: 12.5, color: c.textMuted }}>{t("users.agents.noGroups")}</li> : null}
        {groups.map((g) => (
          <li key={g.group_id} data-testid="agent-group" data-group-id={g.group_id} style={{ display: "flex", alignItems: "center", gap: 10, padding: "6px 8px" }}>
            <input type="checkbox" aria-label={nameOf(g)} data-testid="agent-group-pick" checked={granted.has(g.group_id)} onChange={() => onToggle(g.group_id)} />
            {editing?.kind === "rename" && editing.id === g.group_id ? (
              nameForm("agent-group-rename-form")
            ) : (
              <>
                <span data-testid="agent-group-label" style={{ flex: 1, fontSize: 13 }}>
                  {nameOf(g)}
                </span>
                <span style={{ fontSize: 12, color: c.textMuted }}>{t("users.agents.groupCount", { count: g.member_count ?? g.node_ids?.length ?? 0 })}</span>
                <button type="button" data-testid="agent-group-rename" disabled={busy} style={small} onClick={() => setEditing({ kind: "rename", id: g.group_id, name: nameOf(g) })}>
                  {t("users.groups.rename")}
                </button>
                <button type="button" data-testid="agent-group-delete" disabled={busy} style={{ ...small, color: c.failed }} onClick={() => void askDelete(g)}>
                  {t("users.groups.delete")}
                </button>
              </>
            )}
          </li>
        ))}
        {editing?.kind === "create" ? <li style={{ display: "flex", padding: "6px 8px" }}>{nameForm("agent-group-create-form")}</li> : null}
      </ul>
      <div style={{ display: "flex", alignItems: "center", gap: 10, marginTop: 8 }}>
        {editing?.kind !== "create" ? (
          <button type="button" data-testid="agent-group-create" disabled={busy} style={small} onClick={() => setEditing({ kind: "create", name: "" })}>
            {t("users.groups.create")}
          </button>
        ) : null}
        <span style={{ fontSize: 12, color: c.textMuted }}>{t("users.groups.createHint", { count: pickedNodeIds.length })}</span>
      </div>
      {error ? (
        <p data-testid="agent-group-error" role="alert" style={{ margin: "6px 0 0", fontSize: 12, color: c.failed }}>
          {error}
        </p>
      ) : null}
      {deleting ? (
        <Modal label={t("users.groups.delete")} onClose={() => setDeleting(null)} width={420} testId="agent-group-delete-dialog">
          <p style={{ margin: 0, fontSize: 13.5, lineHeight: 1.6 }}>{deleting.count === null ? t("users.groups.counting") : t("users.groups.deleteConfirm", { name: nameOf(deleting.group), count: deleting.count })}</p>
          <div style={{ display: "flex", justifyContent: "flex-end", gap: 8, marginTop: 18 }}>
            <button type="button" onClick={() => setDeleting(null)} style={{ ...small, padding: "6px 14px", fontSize: 13 }}>
              {t("users.cancel")}
            </button>
            <button
              type="button"
              data-testid="agent-group-delete-confirm"
              disabled={busy || deleting.count === null}
              onClick={() => void write(() => deleteAgentGroup(cfg, networkId, deleting.group.group_id), deleting.group.group_id)}
              style={{ ...small, padding: "6px 14px", fontSize: 13, border: "none", background: c.failed, color: "#fff", fontWeight: 600 }}
            >
              {t("users.confirm")}
            </button>
          </div>
        </Modal>
      ) : null}
    </div>
  );
}
