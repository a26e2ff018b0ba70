// The team groups of the usage screen: each with its summed usage and how
// many of its nodes reported; picking one narrows the ranking to it.
import { useTranslation } from "#/i18n/translate";
import { theme } from "#/platform/appearance/theme";
import { UI_FONT_FAMILY } from "#/theme/fonts";
import type { UsageGroup } from "./grouping";

export function GroupPicker({ groups, picked, onPick, compact }: { groups: readonly UsageGroup[]; picked: string | null; onPick(key: string | null): void; compact(v: number): string }) {
  const { t } = useTranslation();
  const c = theme.colors;
  const entry = (key: string | null, label: string, depth: number, detail: string | null, value: string | null) => (
    <li key={key ?? "all"}>
      <button
        type="button"
        data-testid="usage-group"
        data-key={key ?? ""}
        aria-pressed={picked === key}
        onClick={() => onPick(key)}
        style={{
          display: "flex",
          alignItems: "baseline",
          gap: 8,
          width: "100%",
          padding: `8px 10px 8px ${10 + depth * 16}px`,
          border: "none",
          borderRadius: 9,
          textAlign: "left",
          cursor: "pointer",
          fontFamily: UI_FONT_FAMILY,
          color: picked === key ? c.accent : c.text,
          background: picked === key ? `color-mix(in srgb, ${c.accent} 10%, transparent)` : "transparent",
        }}
      >
        <span style={{ flex: 1, minWidth: 0, fontSize: 13, fontWeight: picked === key ? 600 : 500, overflow: "hidden", textOverflow: "ellipsis", whiteSpace: "nowrap" }}>{label}</span>
        {detail ? <span style={{ fontSize: 11.5, color: c.textMuted, whiteSpace: "nowrap" }}>{detail}</span> : null}
        {value ? <span style={{ width: 72, textAlign: "right", fontSize: 12.5, fontWeight: 600, color: c.text, fontVariantNumeric: "tabular-nums" }}>{value}</span> : null}
      </button>
    </li>
  );
  return (
    <ul data-testid="usage-groups" style={{ listStyle: "none", margin: 0, padding: 6, borderBottom: `1px solid ${c.border}` }}>
      {entry(null, t("hubUsage.group.all"), 0, null, null)}
      {groups.map((g) =>
        entry(g.key, g.label.split(" / ").at(-1) ?? g.label, g.kind === "group" || g.kind === "direct" ? g.depth : 0, t("hubUsage.reportedCount", { reported: g.reported, total: g.nodeIds.length }), compact(g.counts.total)),
      )}
    </ul>
  );
}
