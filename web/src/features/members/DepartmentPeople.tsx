// The people of the departments on the Org page, for those who manage the
// network's members: the department panel beside the agents, opened on the
// department the page has selected and selecting there in turn. It reads the
// tree and the members together; without either there is nothing to show.
import { useEffect, useState } from "react";
import { fetchNetworkMembers } from "#/hub/account/api";
import type { HubConfig } from "#/hub/config";
import { fetchOrg, type OrgTree } from "#/hub/org/departments";
import "#/i18n/tables/departmentEditing";
import { useTranslation } from "#/i18n/translate";
import { theme } from "#/platform/appearance/theme";
import { UI_FONT_FAMILY } from "#/theme/fonts";
import { DepartmentPanel, UNPLACED } from "./DepartmentPanel";
import type { PanelPerson } from "./departmentPanel";

type Load = { kind: "loading" } | { kind: "missing" } | { kind: "ready"; org: OrgTree; people: PanelPerson[] };

export interface DepartmentPeopleProps {
  cfg: HubConfig;
  networkId: string;
  // The Org page's department; anything that is no department opens the
  // people in none.
  selected: string;
  onSelect(id: string | null): void;
  // After a write here the Org page reads its tree again too.
  onChanged(): void;
  // The phone's "成员与部门": the panel page by page, filling its sheet.
  narrow?: boolean;
}

export function DepartmentPeople({ cfg, networkId, selected, onSelect, onChanged, narrow = false }: DepartmentPeopleProps) {
  const { t } = useTranslation();
  const c = theme.colors;
  const [load, setLoad] = useState<Load>({ kind: "loading" });
  const [attempt, setAttempt] = useState(0);

  useEffect(() => {
    const controller = new AbortController();
    const scoped: HubConfig = { ...cfg, networkId };
    Promise.all([fetchOrg(scoped, networkId, controller.signal), fetchNetworkMembers(scoped, networkId)]).then(
      ([org, members]) => {
        if (controller.signal.aborted) return;
        const people = members.filter((m) => typeof m.user_id === "string" && m.user_id !== "").map((m) => ({ user_id: m.user_id, username: m.username, display_name: m.display_name }));
        setLoad(org ? { kind: "ready", org, people } : { kind: "missing" });
      },
      () => !controller.signal.aborted && setLoad({ kind: "missing" }),
    );
    return () => controller.abort();
  }, [cfg, networkId, attempt]);

  const box = narrow ? { fontFamily: UI_FONT_FAMILY } : ({ flex: "none", marginTop: 4, padding: 16, borderRadius: 14, border: `1px solid ${c.border}`, background: c.card, fontFamily: UI_FONT_FAMILY } as const);
  return (
    <section data-testid="org-department-people" style={box}>
      {narrow ? null : <h2 style={{ margin: "0 0 12px", fontSize: 14, fontWeight: 650 }}>{t("users.dept.people")}</h2>}
      {load.kind === "loading" ? <p style={{ margin: 0, fontSize: 12.5, color: c.textMuted }}>{t("users.dept.peopleLoading")}</p> : null}
      {load.kind === "missing" ? (
        <p data-testid="org-department-people-missing" style={{ margin: 0, fontSize: 12.5, color: c.textMuted }}>
          {t("users.dept.peopleMissing")}
        </p>
      ) : null}
      {load.kind === "ready" ? (
        <div style={{ display: "flex", height: narrow ? "calc(100vh - 150px)" : 440 }}>
          <DepartmentPanel
            cfg={cfg}
            networkId={networkId}
            org={load.org}
            people={load.people}
            rules={null}
            initial={null}
            narrow={narrow}
            selected={load.org.departments.some((d) => d.id === selected) ? selected : UNPLACED}
            onSelect={(id) => onSelect(id === UNPLACED ? null : id)}
            onChanged={() => {
              setAttempt((n) => n + 1);
              onChanged();
            }}
          />
        </div>
      ) : null}
    </section>
  );
}
