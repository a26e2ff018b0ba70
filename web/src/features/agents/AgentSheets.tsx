// The narrow (phone) agents list's bottom sheets: the row menu, titled with
// the agent it acts on, and the choice of grouping.
import { Sheet, rowStyle } from "#/features/nodePage/PhoneSheets";
import type { RowMenuItem, RowMenuItemId } from "#/features/chat/flags/rowMenu";
import { useTranslation } from "#/i18n/translate";
import type { GroupBy } from "./search";
import "./texts";

export function RowSheet({ alias, items, onPick, onClose }: { alias: string; items: RowMenuItem[]; onPick(id: RowMenuItemId): void; onClose(): void }) {
  const { t } = useTranslation();
  return (
    <Sheet label={alias} closeLabel={t("agents.sheet.closeMenu")} onClose={onClose} testId="agents-row-sheet">
      {items.map((item) => (
        <button key={item.id} type="button" data-item={item.id} onClick={() => onPick(item.id)} style={rowStyle(false, item.id === "hide")}>
          {item.label}
        </button>
      ))}
    </Sheet>
  );
}

const GROUPS: GroupBy[] = ["department", "status", "runtime"];

export function GroupSheet({ current, onPick, onClose }: { current: GroupBy; onPick(group: GroupBy): void; onClose(): void }) {
  const { t } = useTranslation();
  return (
    <Sheet label={t("agents.group.label")} closeLabel={t("agents.sheet.closeGroup")} onClose={onClose} testId="agents-group-sheet">
      {GROUPS.map((g) => (
        <button key={g} type="button" data-group={g} aria-current={g === current ? "true" : undefined} onClick={() => onPick(g)} style={rowStyle(g === current, false)}>
          {t(`agents.group.${g}`)}
        </button>
      ))}
    </Sheet>
  );
}
