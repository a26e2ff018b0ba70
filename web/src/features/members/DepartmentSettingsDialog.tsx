// "部门设置": a department's name, parent and head in one dialog, saved as
// one change of only what differs. The parent choices leave out the
// department itself and what lies below it; the Hub checks again.
import { useState, type CSSProperties, type FormEvent } from "react";
import type { HubConfig } from "#/hub/config";
import { updateDepartment, type Department } from "#/hub/org/departments";
import { labelledDepartments, reparentTargets, type DepartmentTree } from "#/features/org/tree";
import "#/i18n/tables/departmentEditing";
import { useTranslation } from "#/i18n/translate";
import { theme } from "#/platform/appearance/theme";
import { UI_FONT_FAMILY } from "#/theme/fonts";
import { Modal } from "#/ui/Modal";
import { personName, type PanelPerson } from "./departmentPanel";
import { draftOf, settingsPlan } from "./departmentSettings";

export interface DepartmentSettingsDialogProps {
  cfg: HubConfig;
  networkId: string;
  tree: DepartmentTree;
  department: Department;
  people: readonly PanelPerson[];
  // Whether the department may become a root (administrators only).
  rootAllowed: boolean;
  onClose(): void;
  onSaved(): void;
}

const ROOT = "";

export function DepartmentSettingsDialog({ cfg, networkId, tree, department, people, rootAllowed, onClose, onSaved }: DepartmentSettingsDialogProps) {
  const { t } = useTranslation();
  const c = theme.colors;
  const [draft, setDraft] = useState(() => draftOf(department));
  const [busy, setBusy] = useState(false);
  const [error, setError] = useState<string | null>(null);
  const allowed = new Set([...reparentTargets(tree, department.id), ...(department.parentId ? [department.parentId] : [])]);
  const parents = labelledDepartments(tree).filter((d) => allowed.has(d.id));

  const submit = async (e: FormEvent) => {
    e.preventDefault();
    if (busy) return;
    const plan = settingsPlan(tree, department, draft);
    if (!plan.ok) return setError(t(plan.problem === "name" ? "agentOrg.edit.nameRule" : "agentOrg.edit.hierarchy"));
    if (!plan.patch) return onClose();
    setBusy(true);
    setError(null);
    try {
      await updateDepartment(cfg, networkId, department.id, plan.patch);
      onSaved();
    } catch (caught) {
      setBusy(false);
      setError(caught instanceof Error ? caught.message : String(caught));
    }
  };

  const field: CSSProperties = { display: "flex", flexDirection: "column", gap: 6, fontSize: 12.5, color: c.textSecondary };
  const input: CSSProperties = { padding: "8px 10px", borderRadius: 8, border: `1px solid ${c.border}`, background: c.bg, color: c.text, fontFamily: UI_FONT_FAMILY, fontSize: 13.5 };
  const button: CSSProperties = { padding: "7px 16px", borderRadius: 8, border: `1px solid ${c.border}`, background: "transparent", color: c.text, fontFamily: UI_FONT_FAMILY, fontSize: 13, cursor: "pointer" };
  return (
    <Modal label={t("users.dept.settings")} onClose={busy ? undefined : onClose} width={440} testId="department-settings-dialog">
      <form onSubmit={(e) => void submit(e)} style={{ display: "flex", flexDirection: "column", gap: 14, fontFamily: UI_FONT_FAMILY }}>
        <h2 style={{ margin: 0, fontSize: 16, fontWeight: 650 }}>{t("users.dept.settings")}</h2>
        <label style={field}>
          {t("users.dept.settingsName")}
          <input data-testid="department-settings-name" value={draft.name} onChange={(e) => setDraft({ ...draft, name: e.target.value })} style={input} />
        </label>
        <label style={field}>
          {t("users.dept.settingsParent")}
          <select data-testid="department-settings-parent" value={draft.parentId ?? ROOT} onChange={(e) => setDraft({ ...draft, parentId: e.target.value || null })} style={input}>
            {rootAllowed || department.parentId === null ? <option value={ROOT}>{t("users.dept.noParent")}</option> : null}
            {parents.map((d) => (
              <option key={d.id} value={d.id}>
                {d.label}
              </option>
            ))}
          </select>
        </label>
        <label style={field}>
          {t("users.dept.settingsLeader")}
          <select data-testid="department-settings-leader" value={draft.leaderUserId ?? ""} onChange={(e) => setDraft({ ...draft, leaderUserId: e.target.value || null })} style={input}>
            <option value="">{t("users.dept.noLeader")}</option>
            {people.map((p) => (
              <option key={p.user_id} value={p.user_id}>
                {personName(p, p.user_id)}
              </option>
            ))}
            {draft.leaderUserId && !people.some((p) => p.user_id === draft.leaderUserId) ? <option value={draft.leaderUserId}>{draft.leaderUserId}</option> : null}
          </select>
        </label>
        {error ? (
          <p data-testid="department-settings-error" role="alert" style={{ margin: 0, fontSize: 12.5, color: c.failed }}>
            {error}
          </p>
        ) : null}
        <div style={{ display: "flex", justifyContent: "flex-end", gap: 8 }}>
          <button type="button" onClick={onClose} disabled={busy} style={button}>
            {t("users.dgroup.cancel")}
          </button>
          <button type="submit" data-testid="department-settings-save" disabled={busy} style={{ ...button, border: "none", background: c.accent, color: "#fff", fontWeight: 600 }}>
            {t("users.dgroup.save")}
          </button>
        </div>
      </form>
    </Modal>
  );
}
