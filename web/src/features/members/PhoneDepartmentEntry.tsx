// The phone Org page's rows into the people's departments: "成员与部门" for
// those who manage the network's members, "管理本部门" for a department
// head. Each opens its sheet over the page, the department panel inside it
// going from the tree to one department and back.
import { lazy, Suspense, useEffect, useState } from "react";
import { fetchAuthMe, pickDefaultNetworkId } from "#/hub/account/authMe";
import type { HubConfig } from "#/hub/config";
import "#/i18n/tables/departmentEditing";
import "#/i18n/tables/headSheet";
import { useTranslation } from "#/i18n/translate";
import { theme } from "#/platform/appearance/theme";
import { UI_FONT_FAMILY } from "#/theme/fonts";
import { Modal } from "#/ui/Modal";
import { DepartmentPeople } from "./DepartmentPeople";
import { managedDepartmentIds } from "./memberRights";

const HeadSheet = lazy(() => import("./HeadSheet").then((m) => ({ default: m.HeadSheet })));

export interface PhoneDepartmentEntryProps {
  cfg: HubConfig;
  networkId: string;
  manager: boolean;
  onChanged(): void;
}

export function PhoneDepartmentEntry({ cfg, networkId, manager, onChanged }: PhoneDepartmentEntryProps) {
  const { t } = useTranslation();
  const c = theme.colors;
  const [headUser, setHeadUser] = useState<string | null>(null);
  const [open, setOpen] = useState<"people" | "head" | null>(null);
  const [selected, setSelected] = useState<string>("");

  useEffect(() => {
    if (manager) return;
    let live = true;
    fetchAuthMe(cfg).then(
      (me) => {
        const row = (me.networks ?? []).find((n) => n?.network_id === (cfg.networkId ?? pickDefaultNetworkId(me))) as { managed_department_ids?: unknown } | undefined;
        const userId = me.user?.user_id;
        if (live) setHeadUser(userId && managedDepartmentIds(row?.managed_department_ids).length > 0 ? userId : null);
      },
      () => live && setHeadUser(null),
    );
    return () => {
      live = false;
    };
  }, [cfg, manager]);

  if (!manager && !headUser) return null;
  const label = manager ? t("users.dept.phoneEntry") : t("users.head.entry");
  return (
    <>
      <button
        type="button"
        data-testid="org-phone-departments"
        onClick={() => setOpen(manager ? "people" : "head")}
        style={{ display: "flex", alignItems: "center", width: "100%", padding: "12px 14px", borderRadius: 12, border: `1px solid ${c.border}`, background: c.card, color: c.text, fontFamily: UI_FONT_FAMILY, fontSize: 14, textAlign: "left", cursor: "pointer" }}
      >
        <span style={{ flex: 1 }}>{label}</span>
        <span aria-hidden style={{ color: c.textMuted }}>›</span>
      </button>
      {open === "people" ? (
        <Modal label={label} onClose={() => setOpen(null)} width={560} testId="org-phone-departments-sheet">
          <div style={{ display: "flex", alignItems: "center", marginBottom: 12 }}>
            <h2 style={{ margin: 0, flex: 1, fontSize: 16, fontWeight: 650 }}>{label}</h2>
            <button type="button" data-testid="org-phone-departments-close" onClick={() => setOpen(null)} style={{ padding: "5px 12px", borderRadius: 8, border: `1px solid ${c.border}`, background: "transparent", color: c.text, fontFamily: UI_FONT_FAMILY, fontSize: 13, cursor: "pointer" }}>
              {t("users.head.close")}
            </button>
          </div>
          <DepartmentPeople cfg={cfg} networkId={networkId} selected={selected} onSelect={(id) => setSelected(id ?? "")} onChanged={onChanged} narrow />
        </Modal>
      ) : null}
      {open === "head" && headUser ? (
        <Suspense fallback={null}>
          <HeadSheet cfg={cfg} networkId={networkId} userId={headUser} onClose={() => setOpen(null)} narrow />
        </Suspense>
      ) : null}
    </>
  );
}
