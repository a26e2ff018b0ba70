// Bulk placement: the unassigned agents on screen into one department, after
// the user read what will be written.
import { useState } from "react";
import { useTranslation } from "#/i18n/translate";
import { theme } from "#/platform/appearance/theme";
import { UI_FONT_FAMILY } from "#/theme/fonts";
import { Modal } from "#/ui/Modal";
import { pickerOptions } from "./departmentPicker";
import { OrgButton } from "./orgStyle";
import type { DepartmentTree } from "./tree";

export interface BulkPlaceDialogProps {
  tree: DepartmentTree;
  count: number;
  onClose(): void;
  // Runs the placement; resolves when every save is done.
  onPlace(departmentId: string, onProgress: (done: number) => void): Promise<void>;
}

export function BulkPlaceDialog({ tree, count, onClose, onPlace }: BulkPlaceDialogProps) {
  const { t } = useTranslation();
  const c = theme.colors;
  const options = pickerOptions(tree, "").filter((o) => o.id !== null);
  const [target, setTarget] = useState(() => options.find((o) => !o.disabled)?.id ?? "");
  const [done, setDone] = useState<number | null>(null);
  const name = target ? (tree.byId.get(target)?.name ?? "") : "";
  const busy = done !== null;

  const run = async () => {
    if (!target || busy) return;
    setDone(0);
    await onPlace(target, setDone);
    onClose();
  };

  return (
    <Modal label={t("agentOrg.bulk.title")} onClose={busy ? undefined : onClose} testId="org-bulk-dialog" width={460}>
      <div style={{ display: "flex", flexDirection: "column", gap: 14, fontFamily: UI_FONT_FAMILY, color: c.text }}>
        <h2 style={{ margin: 0, fontSize: 15.5, fontWeight: 650 }}>{t("agentOrg.bulk.title")}</h2>
        {count === 0 ? (
          <div data-testid="org-bulk-text" style={{ fontSize: 13, color: c.textSecondary }}>
            {t("agentOrg.bulk.none")}
          </div>
        ) : (
          <>
            <label style={{ display: "flex", flexDirection: "column", gap: 6, fontSize: 12.5, color: c.textSecondary }}>
              {t("agentOrg.bulk.target")}
              <select
                data-testid="org-bulk-target"
                value={target}
                disabled={busy}
                onChange={(e) => setTarget(e.target.value)}
                style={{ padding: "7px 9px", borderRadius: 8, border: `1px solid ${c.border}`, background: c.bg, color: c.text, fontFamily: UI_FONT_FAMILY, fontSize: 13 }}
              >
                {options.map((o) => (
                  <option key={o.id!} value={o.id!} disabled={o.disabled} title={o.disabled ? t("agentOrg.move.forbidden") : undefined}>
                    {o.label}
                  </option>
                ))}
              </select>
            </label>
            <div data-testid="org-bulk-text" style={{ fontSize: 13, lineHeight: 1.65 }}>
              {t("agentOrg.bulk.confirm", { count, department: name })}
            </div>
            {busy ? (
              <div data-testid="org-bulk-progress" role="status" style={{ fontSize: 12.5, color: c.textSecondary }}>
                {t("agentOrg.bulk.running", { done, count })}
              </div>
            ) : null}
          </>
        )}
        <div style={{ display: "flex", justifyContent: "flex-end", gap: 8 }}>
          <OrgButton testId="org-bulk-cancel" onPress={onClose} disabled={busy}>
            {t("agentOrg.edit.cancel")}
          </OrgButton>
          {count > 0 ? (
            <OrgButton primary testId="org-bulk-run" onPress={() => void run()} disabled={busy || !target}>
              {t("agentOrg.bulk.run")}
            </OrgButton>
          ) : null}
        </div>
      </div>
    </Modal>
  );
}
