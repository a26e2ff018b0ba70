// The department of one agent, changed from its own page or conversation.
// Offered only with a tree and a right to place agents; one save at a time,
// and each result said in words.
import { useEffect, useState } from "react";
import { fetchAuthMe } from "#/hub/account/authMe";
import type { HubConfig } from "#/hub/config";
import { fetchOrg, moveAgentDepartment, moveReasonText } from "#/hub/org/departments";
import { useTranslation } from "#/i18n/translate";
import "#/i18n/tables/agentOrg";
import { theme } from "#/platform/appearance/theme";
import { UI_FONT_FAMILY } from "#/theme/fonts";
import { pickerOffered, pickerOptions } from "./departmentPicker";
import { canManageStructure } from "./rights";
import { buildTree, type DepartmentTree } from "./tree";

export interface NodeDepartmentSelectProps {
  cfg: HubConfig;
  networkId?: string;
  nodeId?: string;
  departmentId: string | null;
  onSaved?(departmentId: string | null): void;
}

const NONE = "__none__";

export function NodeDepartmentSelect({ cfg, networkId, nodeId, departmentId, onSaved }: NodeDepartmentSelectProps) {
  const { t } = useTranslation();
  const c = theme.colors;
  const [tree, setTree] = useState<DepartmentTree | null>(null);
  const [manager, setManager] = useState(false);
  const [value, setValue] = useState<string | null>(departmentId);
  const [saving, setSaving] = useState(false);
  const [result, setResult] = useState<{ ok: boolean; text: string } | null>(null);

  useEffect(() => {
    if (!networkId) return;
    const controller = new AbortController();
    void Promise.allSettled([fetchOrg(cfg, networkId, controller.signal), fetchAuthMe(cfg)]).then(([org, me]) => {
      if (controller.signal.aborted) return;
      setTree(buildTree(org.status === "fulfilled" && org.value ? org.value.departments : []));
      setManager(me.status === "fulfilled" && canManageStructure(me.value, networkId));
    });
    return () => controller.abort();
  }, [cfg, networkId]);

  if (!tree || !pickerOffered(tree, manager)) return null;

  const pick = async (next: string | null) => {
    if (saving) return;
    if (!networkId || !nodeId) return setResult({ ok: false, text: t("agentOrg.move.node") });
    setSaving(true);
    setResult(null);
    const moved = await moveAgentDepartment(cfg, networkId, nodeId, next);
    setSaving(false);
    if (!moved.ok) return setResult({ ok: false, text: moveReasonText(moved.reason) });
    setValue(next);
    setResult({ ok: true, text: t("nodeDepartment.saved") });
    onSaved?.(next);
  };

  return (
    <label data-testid="node-department" style={{ display: "flex", flexDirection: "column", gap: 6, fontFamily: UI_FONT_FAMILY, fontSize: 12.5, color: c.textSecondary }}>
      {t("nodeDepartment.title")}
      <select
        data-testid="node-department-select"
        value={value ?? NONE}
        disabled={saving}
        title={saving ? t("nodeDepartment.saving") : undefined}
        onChange={(e) => void pick(e.target.value === NONE ? null : e.target.value)}
        style={{ padding: "6px 8px", borderRadius: 7, border: `1px solid ${c.border}`, background: c.bg, color: c.text, fontFamily: UI_FONT_FAMILY, fontSize: 13 }}
      >
        {pickerOptions(tree, `${t("agentOrg.unassigned")} · ${t("agentOrg.unassignedHint")}`).map((o) => (
          <option key={o.id ?? NONE} value={o.id ?? NONE} disabled={o.disabled} title={o.disabled ? t("nodeDepartment.disabled") : undefined}>
            {o.label}
          </option>
        ))}
      </select>
      {result ? (
        <span role={result.ok ? "status" : "alert"} data-testid="node-department-result" style={{ color: result.ok ? c.running : c.failed }}>
          {result.text}
        </span>
      ) : null}
    </label>
  );
}
