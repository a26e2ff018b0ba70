// Creating, renaming, moving and deleting a department. Names and moves are
// checked here first (1–40 characters; never under itself or below itself,
// at most ten levels), and the Hub checks them again with its rights.
import { useState, type FormEvent } from "react";
import type { HubConfig } from "#/hub/config";
import { createDepartment, deleteDepartment, DepartmentError, moveAgentDepartment, moveReasonText, updateDepartment } from "#/hub/org/departments";
import { messageOf } from "#/hub/errors";
import "#/i18n/tables/departmentEditing";
import { useTranslation } from "#/i18n/translate";
import { theme } from "#/platform/appearance/theme";
import { UI_FONT_FAMILY } from "#/theme/fonts";
import { Modal } from "#/ui/Modal";
import { OrgButton } from "./orgStyle";
import type { PlacedAgent } from "./placement";
import { checkReparent, pathLabel, reparentTargets, validDepartmentName, type DepartmentTree } from "./tree";

export type DepartmentAction =
  | { kind: "create"; parentId: string | null }
  | { kind: "rename"; id: string }
  | { kind: "reparent"; id: string }
  | { kind: "delete"; id: string };

export interface DepartmentDialogProps {
  cfg: HubConfig;
  networkId: string;
  tree: DepartmentTree;
  agents: readonly PlacedAgent[];
  action: DepartmentAction;
  onClose(): void;
  // After the Hub confirmed: the notice to show; the caller refreshes.
  onDone(notice: string, createdId?: string): void;
  // The people's department panel also offers the new department's id
  // (optional: the Hub makes one up when it is left empty).
  withId?: boolean;
}

const ROOT = "";

export function DepartmentDialog({ cfg, networkId, tree, agents, action, onClose, onDone, withId = false }: DepartmentDialogProps) {
  const { t } = useTranslation();
  const c = theme.colors;
  const target = action.kind === "create" ? null : (tree.byId.get(action.id) ?? null);
  const [name, setName] = useState(action.kind === "rename" && target ? target.name : "");
  const [parent, setParent] = useState<string>(() => (action.kind === "reparent" ? (reparentTargets(tree, action.id)[0] ?? ROOT) : ROOT));
  const [id, setId] = useState("");
  const [busy, setBusy] = useState(false);
  const [error, setError] = useState<string | null>(null);
  const [progress, setProgress] = useState<string | null>(null);

  const fail = (e: unknown) => {
    setBusy(false);
    setProgress(null);
    setError(e instanceof DepartmentError ? e.message : messageOf(e) || t("agentOrg.error.other"));
  };

  const title =
    action.kind === "create"
      ? action.parentId
        ? t("agentOrg.edit.createChildTitle", { name: tree.byId.get(action.parentId)?.name ?? "" })
        : t("agentOrg.edit.createTitle")
      : action.kind === "rename"
        ? t("agentOrg.edit.renameTitle", { name: target?.name ?? "" })
        : action.kind === "reparent"
          ? t("agentOrg.edit.reparentTitle", { name: target?.name ?? "" })
          : t("agentOrg.delete.confirm", { name: target?.name ?? "" });

  const inside = action.kind === "delete" && target ? agents.filter((a) => a.departmentId === target.id) : [];
  const children = action.kind === "delete" && target ? (tree.childrenOf.get(target.id) ?? []).length : 0;
  const members = target?.memberCount ?? 0;
  const blockedBy = [
    children > 0 ? t("agentOrg.delete.blockedChildren", { count: children }) : null,
    members > 0 ? t(members === 1 ? "agentOrg.delete.blockedMembers.one" : "agentOrg.delete.blockedMembers", { count: members }) : null,
    inside.length > 0 ? t("agentOrg.delete.blockedAgents", { count: inside.length }) : null,
  ].filter((x): x is string => x !== null);

  const submit = async (e?: FormEvent) => {
    e?.preventDefault();
    if (busy) return;
    setError(null);
    try {
      if (action.kind === "create" || action.kind === "rename") {
        if (withId && name.trim() === "") return setError(t("users.dept.nameRequired"));
        if (!validDepartmentName(name)) return setError(t("agentOrg.edit.nameRule"));
        setBusy(true);
        if (action.kind === "create") {
          const created = await createDepartment(cfg, networkId, { name: name.trim(), parent_id: action.parentId, ...(withId && id.trim() ? { id: id.trim() } : {}) });
          return onDone(t("agentOrg.edit.created", { name: name.trim() }), created?.id);
        }
        await updateDepartment(cfg, networkId, action.id, { name: name.trim() });
        return onDone(t("agentOrg.edit.saved"));
      }
      if (action.kind === "reparent") {
        const to = parent === ROOT ? null : parent;
        if (!checkReparent(tree, action.id, to).ok) return setError(t("agentOrg.edit.hierarchy"));
        setBusy(true);
        await updateDepartment(cfg, networkId, action.id, { parent_id: to });
        return onDone(t("agentOrg.edit.saved"));
      }
      if (!target) return;
      setBusy(true);
      // Only agents in the way: they go to unassigned one by one, then the
      // department goes.
      if (inside.length > 0) {
        for (const [i, agent] of inside.entries()) {
          setProgress(t("agentOrg.delete.moving", { done: i, count: inside.length }));
          const moved = await moveAgentDepartment(cfg, networkId, agent.nodeId, null);
          if (!moved.ok) throw new Error(t("agentOrg.delete.moveFailed", { alias: agent.alias, reason: moveReasonText(moved.reason) }));
        }
      }
      await deleteDepartment(cfg, networkId, target.id);
      onDone(t("agentOrg.delete.done", { name: target.name }));
    } catch (caught) {
      fail(caught);
    }
  };

  const field = { display: "flex", flexDirection: "column", gap: 6, fontSize: 12.5, color: c.textSecondary } as const;
  const input = {
    padding: "8px 10px",
    borderRadius: 8,
    border: `1px solid ${c.border}`,
    background: c.bg,
    color: c.text,
    fontFamily: UI_FONT_FAMILY,
    fontSize: 13.5,
  } as const;
  const deleteBlocked = action.kind === "delete" && (children > 0 || members > 0);

  return (
    <Modal label={title} onClose={busy ? undefined : onClose} testId="org-department-dialog" width={420}>
      <form onSubmit={(e) => void submit(e)} style={{ display: "flex", flexDirection: "column", gap: 14, fontFamily: UI_FONT_FAMILY }}>
        <h2 style={{ margin: 0, fontSize: 15.5, fontWeight: 650 }}>{title}</h2>
        {action.kind === "create" || action.kind === "rename" ? (
          <label style={field}>
            {t("agentOrg.edit.nameLabel")}
            <input
              data-testid="org-department-name"
              autoFocus
              value={name}
              maxLength={80}
              onChange={(e) => setName(e.target.value)}
              style={input}
            />
          </label>
        ) : null}
        {action.kind === "create" && withId ? (
          <label style={field}>
            {t("users.dept.idLabel")}
            <input data-testid="org-department-id" value={id} maxLength={64} placeholder={t("users.dept.idPlaceholder")} onChange={(e) => setId(e.target.value)} style={input} />
          </label>
        ) : null}
        {action.kind === "reparent" ? (
          <label style={field}>
            {t("agentOrg.edit.parentLabel")}
            <select data-testid="org-department-parent" value={parent} onChange={(e) => setParent(e.target.value)} style={input}>
              {tree.parentOf.get(action.id) !== null ? <option value={ROOT}>{t("agentOrg.edit.rootTarget")}</option> : null}
              {reparentTargets(tree, action.id).map((id) => (
                <option key={id} value={id}>
                  {pathLabel(tree, id)}
                </option>
              ))}
            </select>
          </label>
        ) : null}
        {action.kind === "delete" && target ? (
          <div style={{ fontSize: 13, lineHeight: 1.6, color: c.textSecondary }}>
            {blockedBy.length > 0 ? <p style={{ margin: 0 }}>{t("agentOrg.delete.blocked", { name: target.name, what: blockedBy.join("、") })}</p> : null}
            {inside.length > 0 ? <p style={{ margin: "6px 0 0" }}>{t("agentOrg.delete.agents", { names: inside.map((a) => a.alias).join("、") })}</p> : null}
          </div>
        ) : null}
        {progress ? <div style={{ fontSize: 12.5, color: c.textSecondary }}>{progress}</div> : null}
        {error ? (
          <div role="alert" data-testid="org-department-error" style={{ fontSize: 12.5, color: c.failed }}>
            {error}
          </div>
        ) : null}
        <div style={{ display: "flex", justifyContent: "flex-end", gap: 8 }}>
          <OrgButton onPress={onClose} disabled={busy}>
            {t("agentOrg.edit.cancel")}
          </OrgButton>
          <OrgButton type="submit" primary danger={action.kind === "delete"} disabled={busy || deleteBlocked} testId="org-department-submit">
            {action.kind === "create"
              ? t("agentOrg.edit.create")
              : action.kind === "delete"
                ? inside.length > 0
                  ? t("agentOrg.menu.unassignAndDelete")
                  : t("agentOrg.delete.button")
                : t("agentOrg.edit.save")}
          </OrgButton>
        </div>
      </form>
    </Modal>
  );
}
