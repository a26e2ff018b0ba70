// The department tree beside the agents of the chosen department, each with
// the picker that moves it. The tree's menu offers only what the Hub says
// the user may do; the Hub checks it again.
import { useEffect, useRef, useState } from "react";
import { useTranslation } from "#/i18n/translate";
import { theme } from "#/platform/appearance/theme";
import { UI_FONT_FAMILY } from "#/theme/fonts";
import type { DepartmentAction } from "./DepartmentDialog";
import { AgentMark, cardStyle, OrgButton } from "./orgStyle";
import { isStale, type PlacedAgent } from "./placement";
import { countWithin, directAgents, type LiveOf } from "./showcase";
import { pickerOptions } from "./departmentPicker";
import { flatten, pathLabel, type DepartmentTree } from "./tree";

export const UNASSIGNED = "__unassigned__";
const DAY_MS = 86400000;

export interface DepartmentsViewProps {
  tree: DepartmentTree;
  agents: readonly PlacedAgent[];
  live: LiveOf;
  now: number;
  // Structure managers: the network's owner and administrators.
  manager: boolean;
  editable: boolean;
  selected: string;
  onSelect(id: string): void;
  collapsed: ReadonlySet<string>;
  onToggle(id: string): void;
  onAction(action: DepartmentAction): void;
  onMove(nodeId: string, departmentId: string | null): void;
  saving: ReadonlySet<string>;
  narrow?: boolean;
  // Places every unassigned agent on screen in one department.
  onBulk?(): void;
}

function Menu({ items, onClose }: { items: Array<{ key: string; label: string; run(): void; danger?: boolean }>; onClose(): void }) {
  const c = theme.colors;
  const ref = useRef<HTMLDivElement>(null);
  useEffect(() => {
    const away = (e: MouseEvent) => {
      if (ref.current && !ref.current.contains(e.target as Node)) onClose();
    };
    document.addEventListener("mousedown", away);
    return () => document.removeEventListener("mousedown", away);
  }, [onClose]);
  return (
    <div
      ref={ref}
      role="menu"
      data-testid="org-department-menu"
      style={{ position: "absolute", right: 4, top: 30, zIndex: 20, minWidth: 150, padding: 4, ...cardStyle(), boxShadow: "0 8px 24px rgba(0,0,0,0.16)" }}
    >
      {items.map((item) => (
        <button
          key={item.key}
          type="button"
          role="menuitem"
          data-testid={`org-menu-${item.key}`}
          onClick={() => {
            onClose();
            item.run();
          }}
          style={{
            display: "block",
            width: "100%",
            textAlign: "left",
            padding: "7px 10px",
            border: "none",
            borderRadius: 6,
            background: "transparent",
            color: item.danger ? c.failed : c.text,
            fontFamily: UI_FONT_FAMILY,
            fontSize: 13,
            cursor: "pointer",
          }}
        >
          {item.label}
        </button>
      ))}
    </div>
  );
}

export function DepartmentsView(props: DepartmentsViewProps) {
  const { t } = useTranslation();
  const c = theme.colors;
  const { tree, agents, selected } = props;
  const [menuFor, setMenuFor] = useState<string | null>(null);
  const rows = flatten(tree, props.collapsed);
  const unassigned = directAgents(agents, null);
  const can = (id: string, what: "manage" | "createChild") => tree.byId.get(id)?.viewerCan?.[what] ?? props.manager;

  const rowStyle = (active: boolean, level: number) =>
    ({
      position: "relative",
      display: "flex",
      alignItems: "center",
      gap: 6,
      padding: `7px 8px 7px ${10 + level * 16}px`,
      borderRadius: 8,
      background: active ? `color-mix(in srgb, ${c.accent} 12%, ${c.card})` : "transparent",
      cursor: "pointer",
      fontSize: 13,
    }) as const;

  const chosen = selected === UNASSIGNED ? null : tree.byId.has(selected) ? selected : null;
  const shown = selected === UNASSIGNED ? unassigned : chosen ? directAgents(agents, chosen) : [];
  const options = pickerOptions(tree, `${t("agentOrg.unassigned")} · ${t("agentOrg.unassignedHint")}`);

  return (
    <div style={{ display: "flex", flexDirection: props.narrow ? "column" : "row", gap: props.narrow ? 12 : 16, alignItems: "stretch", minHeight: 0, flex: 1 }}>
      <div data-testid="org-tree" style={{ ...cardStyle(), width: props.narrow ? "auto" : 300, maxHeight: props.narrow ? 320 : undefined, flex: "none", padding: 8, display: "flex", flexDirection: "column", gap: 2, overflowY: "auto" }}>
        <div style={{ display: "flex", alignItems: "center", justifyContent: "space-between", padding: "4px 6px 8px" }}>
          <span style={{ fontSize: 12, fontWeight: 600, color: c.textSecondary }}>{t("agentOrg.showcase.departments")}</span>
          {props.editable && props.manager ? (
            <OrgButton testId="org-create-root" onPress={() => props.onAction({ kind: "create", parentId: null })}>
              {t("agentOrg.menu.createRoot")}
            </OrgButton>
          ) : null}
        </div>
        <div data-testid="org-tree-unassigned" role="button" tabIndex={0} onClick={() => props.onSelect(UNASSIGNED)} style={rowStyle(selected === UNASSIGNED, 0)}>
          <span style={{ width: 14 }} />
          <span style={{ flex: 1, color: c.textSecondary }}>{t("agentOrg.unassigned")}</span>
          <span style={{ fontSize: 11.5, color: c.textMuted }}>{unassigned.length}</span>
        </div>
        {rows.length === 0 ? <div style={{ padding: "14px 10px", fontSize: 12.5, color: c.textMuted }}>{t("agentOrg.emptyTree")}</div> : null}
        {rows.map(({ id, level }) => {
          const d = tree.byId.get(id)!;
          const hasChildren = (tree.childrenOf.get(id) ?? []).length > 0;
          const folded = props.collapsed.has(id);
          const items = props.editable
            ? [
                ...(can(id, "createChild") ? [{ key: "create-child", label: t("agentOrg.menu.createChild"), run: () => props.onAction({ kind: "create", parentId: id }) }] : []),
                ...(can(id, "manage")
                  ? [
                      { key: "rename", label: t("agentOrg.menu.rename"), run: () => props.onAction({ kind: "rename", id }) },
                      { key: "reparent", label: t("agentOrg.menu.reparent"), run: () => props.onAction({ kind: "reparent", id }) },
                      { key: "delete", label: t("agentOrg.menu.delete"), danger: true, run: () => props.onAction({ kind: "delete", id }) },
                    ]
                  : []),
              ]
            : [];
          return (
            <div
              key={id}
              data-testid="org-tree-row"
              data-department-id={id}
              role="button"
              tabIndex={0}
              onClick={() => props.onSelect(id)}
              onContextMenu={(e) => {
                if (items.length === 0) return;
                e.preventDefault();
                setMenuFor(id);
              }}
              style={rowStyle(selected === id, level)}
            >
              <button
                type="button"
                aria-label={d.name}
                aria-expanded={hasChildren ? !folded : undefined}
                data-testid="org-tree-toggle"
                onClick={(e) => {
                  e.stopPropagation();
                  if (hasChildren) props.onToggle(id);
                }}
                style={{ width: 14, padding: 0, border: "none", background: "transparent", color: c.textMuted, cursor: hasChildren ? "pointer" : "default", visibility: hasChildren ? "visible" : "hidden" }}
              >
                <svg width="10" height="10" viewBox="0 0 10 10" aria-hidden style={{ transform: folded ? "none" : "rotate(90deg)", transition: "transform 120ms" }}>
                  <path d="M3 1.5 L7 5 L3 8.5" fill="none" stroke="currentColor" strokeWidth="1.6" strokeLinecap="round" strokeLinejoin="round" />
                </svg>
              </button>
              <span style={{ flex: 1, minWidth: 0, overflow: "hidden", textOverflow: "ellipsis", whiteSpace: "nowrap", fontWeight: level === 0 ? 600 : 500 }}>{d.name}</span>
              <span data-testid="org-tree-count" style={{ fontSize: 11.5, color: c.textMuted }}>
                {countWithin(tree, agents, id)}
              </span>
              {items.length > 0 ? (
                <button
                  type="button"
                  aria-label={t("agentOrg.menu.open")}
                  data-testid="org-tree-menu"
                  onClick={(e) => {
                    e.stopPropagation();
                    setMenuFor(menuFor === id ? null : id);
                  }}
                  style={{ width: 22, height: 22, padding: 0, border: "none", borderRadius: 6, background: "transparent", color: c.textSecondary, cursor: "pointer", fontSize: 15, lineHeight: "22px" }}
                >
                  ⋯
                </button>
              ) : null}
              {menuFor === id ? <Menu items={items} onClose={() => setMenuFor(null)} /> : null}
            </div>
          );
        })}
      </div>

      <div data-testid="org-agents" style={{ ...cardStyle(), flex: 1, minWidth: 0, padding: 16, display: "flex", flexDirection: "column", gap: 10, overflowY: "auto" }}>
        <div style={{ display: "flex", flexDirection: "column", gap: 3 }}>
          <div style={{ display: "flex", alignItems: "center", gap: 10 }}>
            <div data-testid="org-agents-title" style={{ flex: 1, minWidth: 0, fontSize: 15, fontWeight: 650 }}>
              {chosen ? pathLabel(tree, chosen) : t("agentOrg.unassigned")}
            </div>
            {!chosen && props.editable && props.onBulk && unassigned.length > 0 && tree.byId.size > 0 ? (
              <OrgButton testId="org-bulk-open" onPress={props.onBulk}>
                {t("agentOrg.bulk.open")}
              </OrgButton>
            ) : null}
          </div>
          <div style={{ fontSize: 12, color: c.textSecondary }}>
            {chosen
              ? `${t("agentOrg.childrenAndDirect", { children: (tree.childrenOf.get(chosen) ?? []).length, direct: shown.length })} · ${t("agentOrg.agentCountWithin", { count: countWithin(tree, agents, chosen) })}`
              : t("agentOrg.independent")}
          </div>
        </div>
        {shown.length === 0 ? <div style={{ padding: "18px 0", fontSize: 13, color: c.textMuted }}>{t("agentOrg.noAgents")}</div> : null}
        {shown.map((agent, index) => {
          const stale = isStale(agent, props.now);
          const days = Math.floor((props.now - Date.parse(agent.updatedAt ?? "")) / DAY_MS);
          return (
            <div
              key={agent.nodeId}
              data-testid="org-agent-row"
              data-node-id={agent.nodeId}
              data-pending={agent.demo ? "true" : undefined}
              style={{ display: "flex", alignItems: "center", gap: 10, padding: "8px 4px", borderTop: index === 0 ? "none" : `1px solid ${c.border}` }}
            >
              <AgentMark alias={agent.alias} live={props.live(agent)} size={30} />
              <div style={{ flex: 1, minWidth: 0, display: "flex", flexDirection: "column", gap: 2 }}>
                <span style={{ fontSize: 13.5, fontWeight: 600 }}>{agent.alias}</span>
                <span style={{ fontSize: 11.5, color: c.textSecondary }}>
                  {[agent.ownerName ? t("agentOrg.owner", { name: agent.ownerName }) : null, stale ? t("agentOrg.offlineDays", { days }) : null, agent.demo ? t("agentOrg.move.pending") : null]
                    .filter(Boolean)
                    .join(" · ")}
                </span>
              </div>
              {props.editable ? (
                <select
                  aria-label={t("agentOrg.move.label")}
                  data-testid="org-agent-department"
                  value={agent.departmentId ?? UNASSIGNED}
                  disabled={props.saving.has(agent.nodeId)}
                  title={props.saving.has(agent.nodeId) ? t("agentOrg.move.saving") : undefined}
                  onChange={(e) => props.onMove(agent.nodeId, e.target.value === UNASSIGNED ? null : e.target.value)}
                  style={{ maxWidth: 220, padding: "5px 8px", borderRadius: 7, border: `1px solid ${c.border}`, background: c.bg, color: c.text, fontFamily: UI_FONT_FAMILY, fontSize: 12.5 }}
                >
                  {options.map((o) => (
                    <option key={o.id ?? UNASSIGNED} value={o.id ?? UNASSIGNED} disabled={o.disabled} title={o.disabled ? t("agentOrg.move.forbidden") : undefined}>
                      {o.label}
                    </option>
                  ))}
                </select>
              ) : null}
            </div>
          );
        })}
      </div>
    </div>
  );
}
