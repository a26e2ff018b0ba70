// The workspace sidebar host. The agents list, the task sidebar and the
// Hub navigation of their features plug in through `render`; until then
// each kind shows its own quiet frame, and the Hub kind its plain entries.
import { lazy, Suspense, useState, type ReactNode } from "react";
import { HUB_NAV, navBadge } from "#/features/server/nav";
import { useHubNavCount } from "#/features/server/navCounts";
import { useTranslation } from "#/i18n/translate";
import { theme } from "#/platform/appearance/theme";
import { UI_FONT_FAMILY } from "#/theme/fonts";
import type { ScreenContext } from "./screenRegistry";
import { sidebarWidth, type SidebarKind } from "./sidebar";
import "./texts";

// The task sidebar comes with the Tasks screen, not with the first paint.
const TaskSidebar = lazy(() => import("#/features/tasks/side/TaskSidebar").then((m) => ({ default: m.TaskSidebar })));

export type SidebarRenderer = (kind: SidebarKind, ctx: ScreenContext) => ReactNode | undefined;


function Header({ title }: { title: string }) {
  const c = theme.colors;
  return <h2 style={{ margin: 0, padding: "18px 18px 10px", fontSize: 15, fontWeight: 600, color: c.text }}>{title}</h2>;
}

function Entry({ label, active, onPress, testId, badge = null }: { label: string; active: boolean; onPress(): void; testId: string; badge?: string | null }) {
  const c = theme.colors;
  const [hover, setHover] = useState(false);
  return (
    <button
      type="button"
      data-testid={testId}
      aria-current={active ? "page" : undefined}
      onClick={onPress}
      onMouseEnter={() => setHover(true)}
      onMouseLeave={() => setHover(false)}
      style={{
        display: "flex",
        alignItems: "center",
        gap: 6,
        width: "100%",
        textAlign: "left",
        padding: "8px 12px",
        border: "none",
        borderRadius: 8,
        cursor: "pointer",
        fontFamily: UI_FONT_FAMILY,
        fontSize: 13.5,
        fontWeight: active ? 600 : 500,
        color: active ? c.accent : c.text,
        background: active ? `color-mix(in srgb, ${c.accent} 12%, transparent)` : hover ? `color-mix(in srgb, ${c.text} 6%, transparent)` : "transparent",
      }}
    >
      <span style={{ flex: 1, minWidth: 0 }}>{label}</span>
      {badge ? (
        <span data-testid={`${testId}-badge`} style={{ flex: "none", minWidth: 18, padding: "0 6px", borderRadius: 9, fontSize: 11, fontWeight: 600, lineHeight: "18px", textAlign: "center", color: c.accent, background: `color-mix(in srgb, ${c.accent} 14%, transparent)` }}>
          {badge}
        </span>
      ) : null}
    </button>
  );
}

// A Hub entry with the count its own screen last wrote for this account.
function HubEntry({ ctx, entry }: { ctx: ScreenContext; entry: (typeof HUB_NAV)[number]["entries"][number] }) {
  const { t } = useTranslation();
  const count = useHubNavCount(ctx.cfg, entry.screen.name);
  return (
    <Entry
      testId={entry.testId ?? `hub-nav-${entry.screen.name}`}
      label={t(entry.key)}
      badge={navBadge(count)}
      active={ctx.screen.name === entry.screen.name}
      onPress={() => ctx.setScreen(entry.screen)}
    />
  );
}

function DefaultSidebar({ kind, ctx }: { kind: SidebarKind; ctx: ScreenContext }) {
  const { t } = useTranslation();
  if (kind === "hub") {
    return (
      <>
        <Header title={t("shell.sidebar.hub")} />
        <nav style={{ display: "flex", flexDirection: "column", gap: 2, padding: "0 8px", overflowY: "auto" }}>
          {HUB_NAV.map((group) => (
            <div key={group.title ?? "main"} style={{ display: "flex", flexDirection: "column", gap: 2 }}>
              {group.title ? <div style={{ padding: "14px 12px 4px", fontSize: 11.5, fontWeight: 600, letterSpacing: 0.4, color: theme.colors.textMuted }}>{t(group.title)}</div> : null}
              {group.entries.map((entry) => (
                <HubEntry key={entry.key} ctx={ctx} entry={entry} />
              ))}
            </div>
          ))}
        </nav>
      </>
    );
  }
  if (kind === "tasks") {
    return (
      <>
        <Header title={t("shell.sidebar.tasks")} />
        <Suspense fallback={null}>
          <TaskSidebar cfg={ctx.cfg} onPick={() => ctx.screen.name !== "tasks" && ctx.setScreen({ name: "tasks" })} />
        </Suspense>
      </>
    );
  }
  return <AgentsSidebarEmpty />;
}

// The agents sidebar without agents; the conversation list shows it too.
export function AgentsSidebarEmpty({ header = true }: { header?: boolean }) {
  const { t } = useTranslation();
  const c = theme.colors;
  return (
    <>
      {header ? <Header title={t("shell.sidebar.agents")} /> : null}
      <div style={{ flex: 1, display: "flex", flexDirection: "column", alignItems: "center", justifyContent: "center", gap: 6, padding: "0 24px 48px", textAlign: "center" }}>
        <span style={{ color: c.textSecondary, fontSize: 13, fontWeight: 500 }}>{t("shell.sidebar.agentsEmpty")}</span>
        <span style={{ color: c.textMuted, fontSize: 12 }}>{t("shell.sidebar.agentsEmptyHint")}</span>
      </div>
    </>
  );
}

export function WorkspaceSidebar({ kind, ctx, render }: { kind: SidebarKind; ctx: ScreenContext; render?: SidebarRenderer }) {
  const c = theme.colors;
  const plugged = render?.(kind, ctx);
  return (
    <aside
      data-testid="workspace-sidebar"
      data-kind={kind}
      style={{
        width: sidebarWidth(kind),
        flex: "none",
        minHeight: 0,
        display: "flex",
        flexDirection: "column",
        overflow: "hidden",
        borderRight: `1px solid ${c.border}`,
        background: `color-mix(in srgb, ${c.card} 35%, ${c.bg})`,
        fontFamily: UI_FONT_FAMILY,
      }}
    >
      {plugged === undefined ? <DefaultSidebar kind={kind} ctx={ctx} /> : plugged}
    </aside>
  );
}
