// "管理本部门": a department head's sheet over the departments it heads,
// with their people, tasks and agents. It reads the tree and the network's
// people together; without either it offers a retry.
import { useEffect, useState } from "react";
import type { HubConfig } from "#/hub/config";
import { fetchHumans } from "#/hub/dm";
import { fetchOrg, type OrgTree } from "#/hub/org/departments";
import "#/i18n/tables/headSheet";
import { useTranslation } from "#/i18n/translate";
import { theme } from "#/platform/appearance/theme";
import { UI_FONT_FAMILY } from "#/theme/fonts";
import { Modal } from "#/ui/Modal";
import { DepartmentPanel } from "./DepartmentPanel";
import { asHeadDepartments, type PanelPerson } from "./departmentPanel";
import { headRules } from "./headRules";

type Load = { kind: "loading" } | { kind: "failed" } | { kind: "ready"; org: OrgTree; people: PanelPerson[] };

export function HeadSheet({ cfg, networkId, userId, onClose, narrow = false }: { cfg: HubConfig; networkId: string; userId: string; onClose(): void; narrow?: boolean }) {
  const { t } = useTranslation();
  const c = theme.colors;
  const [load, setLoad] = useState<Load>({ kind: "loading" });
  const [attempt, setAttempt] = useState(0);

  useEffect(() => {
    const controller = new AbortController();
    const scoped: HubConfig = { ...cfg, networkId };
    Promise.all([fetchOrg(scoped, networkId, controller.signal), fetchHumans(scoped, networkId)]).then(
      ([org, people]) => {
        if (controller.signal.aborted) return;
        setLoad(org ? { kind: "ready", org, people } : { kind: "failed" });
      },
      () => !controller.signal.aborted && setLoad({ kind: "failed" }),
    );
    return () => controller.abort();
  }, [cfg, networkId, attempt]);

  const rules = load.kind === "ready" ? headRules(asHeadDepartments(load.org.departments), userId) : null;
  return (
    <Modal label={t("users.head.entry")} onClose={onClose} width={1040} testId="head-sheet">
      <div style={{ display: "flex", flexDirection: "column", height: "min(680px, calc(100vh - 72px))", fontFamily: UI_FONT_FAMILY }}>
        <div style={{ display: "flex", alignItems: "center", marginBottom: 14 }}>
          <h2 style={{ margin: 0, flex: 1, fontSize: 17, fontWeight: 650 }}>{t("users.head.entry")}</h2>
          <button
            type="button"
            data-testid="head-sheet-close"
            onClick={onClose}
            style={{ padding: "6px 14px", borderRadius: 8, border: `1px solid ${c.border}`, background: "transparent", color: c.text, fontFamily: UI_FONT_FAMILY, fontSize: 13, cursor: "pointer" }}
          >
            {t("users.head.close")}
          </button>
        </div>
        {load.kind === "loading" ? <p style={{ fontSize: 13, color: c.textMuted }}>{t("users.head.loading")}</p> : null}
        {load.kind === "failed" ? (
          <div data-testid="head-sheet-failed" style={{ display: "flex", alignItems: "center", gap: 12, fontSize: 13, color: c.failed }}>
            {t("users.head.failed")}
            <button
              type="button"
              onClick={() => {
                setLoad({ kind: "loading" });
                setAttempt((n) => n + 1);
              }}
              style={{ padding: "5px 12px", borderRadius: 8, border: `1px solid ${c.border}`, background: "transparent", color: c.text, fontFamily: UI_FONT_FAMILY, fontSize: 12.5, cursor: "pointer" }}
            >
              {t("users.head.retry")}
            </button>
          </div>
        ) : null}
        {load.kind === "ready" && rules ? (
          <DepartmentPanel
            cfg={cfg}
            networkId={networkId}
            org={load.org}
            people={load.people}
            rules={rules}
            initial={rules.roots[0]?.id ?? null}
            narrow={narrow}
            // A re-read after a write keeps the panel and its selection up.
            onChanged={() => setAttempt((n) => n + 1)}
          />
        ) : null}
      </div>
    </Modal>
  );
}
