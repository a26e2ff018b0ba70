// The agents sidebar's "管理本部门" entry, shown only to someone the network
// row names as the head of a department.
import { lazy, Suspense, useEffect, useState } from "react";
import { fetchAuthMe, pickDefaultNetworkId } from "#/hub/account/authMe";
import type { HubConfig } from "#/hub/config";
import "#/i18n/tables/headSheet";
import { useTranslation } from "#/i18n/translate";
import { theme } from "#/platform/appearance/theme";
import { UI_FONT_FAMILY } from "#/theme/fonts";
import { managedDepartmentIds } from "./memberRights";

const HeadSheet = lazy(() => import("./HeadSheet").then((m) => ({ default: m.HeadSheet })));

export function HeadSheetEntry({ cfg }: { cfg: HubConfig }) {
  const { t } = useTranslation();
  const c = theme.colors;
  const [head, setHead] = useState<{ networkId: string; userId: string } | null>(null);
  const [open, setOpen] = useState(false);

  useEffect(() => {
    let live = true;
    fetchAuthMe(cfg).then(
      (me) => {
        const networkId = cfg.networkId ?? pickDefaultNetworkId(me);
        const row = (me.networks ?? []).find((n) => n?.network_id === networkId) as { managed_department_ids?: unknown } | undefined;
        const userId = me.user?.user_id;
        if (live) setHead(networkId && userId && managedDepartmentIds(row?.managed_department_ids).length > 0 ? { networkId, userId } : null);
      },
      () => live && setHead(null),
    );
    return () => {
      live = false;
    };
  }, [cfg]);

  if (!head) return null;
  return (
    <>
      <button
        type="button"
        data-testid="head-sheet-entry"
        onClick={() => setOpen(true)}
        style={{ margin: "4px 10px", padding: "8px 12px", borderRadius: 8, border: `1px solid ${c.border}`, background: "transparent", color: c.text, fontFamily: UI_FONT_FAMILY, fontSize: 13, textAlign: "left", cursor: "pointer" }}
      >
        {t("users.head.entry")}
      </button>
      {open ? (
        <Suspense fallback={null}>
          <HeadSheet cfg={cfg} networkId={head.networkId} userId={head.userId} onClose={() => setOpen(false)} />
        </Suspense>
      ) : null}
    </>
  );
}
