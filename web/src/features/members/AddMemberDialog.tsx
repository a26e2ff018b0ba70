// "+ 添加成员": pick one person into the department. Each choice says where
// the person is now, since joining here moves them out of there.
import { useState } from "react";
import type { DepartmentTree } from "#/features/org/tree";
import "#/i18n/tables/departmentEditing";
import { useTranslation } from "#/i18n/translate";
import { theme } from "#/platform/appearance/theme";
import { UI_FONT_FAMILY } from "#/theme/fonts";
import { Modal } from "#/ui/Modal";
import { matchesPerson, personName, type PanelPerson } from "./departmentPanel";

export interface AddMemberDialogProps {
  tree: DepartmentTree;
  candidates: ReadonlyArray<{ person: PanelPerson; from: string | null }>;
  onPick(person: PanelPerson): void;
  onClose(): void;
}

export function AddMemberDialog({ tree, candidates, onPick, onClose }: AddMemberDialogProps) {
  const { t } = useTranslation();
  const c = theme.colors;
  const [query, setQuery] = useState("");
  const shown = candidates.filter((x) => matchesPerson(x.person, query));
  return (
    <Modal label={t("users.dept.pickMember")} onClose={onClose} width={420} testId="department-add-dialog">
      <div style={{ display: "flex", flexDirection: "column", gap: 12, fontFamily: UI_FONT_FAMILY }}>
        <h2 style={{ margin: 0, fontSize: 16, fontWeight: 650 }}>{t("users.dept.pickMember")}</h2>
        <input
          type="search"
          data-testid="department-add-search"
          placeholder={t("users.dept.searchMember")}
          value={query}
          autoFocus
          onChange={(e) => setQuery(e.target.value)}
          style={{ padding: "7px 10px", borderRadius: 8, border: `1px solid ${c.border}`, background: c.bg, color: c.text, fontFamily: UI_FONT_FAMILY, fontSize: 13 }}
        />
        <ul style={{ listStyle: "none", margin: 0, padding: 0, maxHeight: 320, overflowY: "auto" }}>
          {shown.length === 0 ? <li style={{ padding: 10, fontSize: 12.5, color: c.textMuted }}>{t("users.dept.noMemberMatch")}</li> : null}
          {shown.map(({ person, from }) => (
            <li key={person.user_id}>
              <button
                type="button"
                data-testid="department-add-pick"
                data-user={person.username ?? person.user_id}
                onClick={() => onPick(person)}
                style={{ width: "100%", display: "flex", alignItems: "center", gap: 10, padding: "8px 10px", border: "none", borderRadius: 8, background: "transparent", color: c.text, fontFamily: UI_FONT_FAMILY, fontSize: 13, textAlign: "left", cursor: "pointer" }}
              >
                <span style={{ flex: 1, minWidth: 0 }}>{personName(person, person.user_id)}</span>
                <span style={{ fontSize: 11.5, color: c.textMuted }}>{from ? t("users.dept.inDepartment", { name: tree.byId.get(from)?.name ?? from }) : t("users.dept.notPlaced")}</span>
              </button>
            </li>
          ))}
        </ul>
      </div>
    </Modal>
  );
}
