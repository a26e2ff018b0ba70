// The searchable tick list both deliveries start from: a search, "全选",
// what is picked (and how much of it the search hides), then one row per
// target with its box. Each delivery brings its own row content.
import type { ReactNode } from "react";
import { useTranslation } from "#/i18n/translate";
import { theme } from "#/platform/appearance/theme";
import { AdminButton, AdminInput, AdminMuted } from "#/ui/adminPanel";
import "./texts";

export interface PickTarget {
  id: string;
}

export interface TargetPickerProps<T extends PickTarget> {
  // Test ids: `${idPrefix}-search`, `${idPrefix}-all`; rows `${rowTestId}` with `data-${rowAttr}`.
  idPrefix: string;
  rowTestId: string;
  rowAttr: string;
  placeholder: string;
  query: string;
  onQuery(query: string): void;
  all: readonly T[];
  shown: readonly T[];
  ticked: ReadonlySet<string>;
  onTicked(next: Set<string>): void;
  disabled?: boolean;
  row(target: T): ReactNode;
}

export function TargetPicker<T extends PickTarget>(p: TargetPickerProps<T>) {
  const { t } = useTranslation();
  const c = theme.colors;
  const chosen = p.all.filter((x) => p.ticked.has(x.id));
  const hidden = chosen.filter((x) => !p.shown.includes(x)).length;
  const tick = (id: string, on: boolean) => {
    const next = new Set(p.ticked);
    if (on) next.add(id);
    else next.delete(id);
    p.onTicked(next);
  };
  return (
    <>
      <div style={{ display: "flex", gap: 8, alignItems: "center", flexWrap: "wrap" }}>
        <div style={{ width: 240 }}>
          <AdminInput testId={`${p.idPrefix}-search`} placeholder={p.placeholder} value={p.query} onChange={(e) => p.onQuery(e.target.value)} />
        </div>
        <AdminButton testId={`${p.idPrefix}-all`} disabled={p.disabled} onPress={() => p.onTicked(new Set(p.all.map((x) => x.id)))}>
          {t("providers.deliver.all")}
        </AdminButton>
        <span style={{ color: c.textSecondary }}>
          {t("providers.deliver.picked", { count: chosen.length, total: p.all.length })}
          {hidden > 0 ? " · " + t("providers.deliver.hidden", { count: hidden }) : ""}
        </span>
      </div>
      {p.shown.length === 0 ? <AdminMuted>{t("providers.deliver.noMatch")}</AdminMuted> : null}
      {p.shown.map((x) => (
        <label key={x.id} data-testid={p.rowTestId} {...{ [`data-${p.rowAttr}`]: x.id }} style={{ display: "flex", alignItems: "center", gap: 8 }}>
          <input type="checkbox" disabled={p.disabled} checked={p.ticked.has(x.id)} onChange={(e) => tick(x.id, e.target.checked)} />
          {p.row(x)}
        </label>
      ))}
    </>
  );
}
