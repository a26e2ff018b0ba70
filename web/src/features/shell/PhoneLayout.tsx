// The narrow layout: the screen fills the window, the bottom tab bar where
// the chrome rule allows it, and an edge swipe from the left for back.
import { useRef, useState, type PointerEvent as ReactPointerEvent, type ReactNode } from "react";
import { useTranslation } from "#/i18n/translate";
import { theme } from "#/platform/appearance/theme";
import { UI_FONT_FAMILY } from "#/theme/fonts";
import { ConnectivityDot } from "./ConnectivityDot";
import { Icon, type IconName } from "./icons";
import { agentTabReturnScreen, navActiveKey, navChromeFor, PHONE_TABS, phoneSwipeBack, taskBadgeText } from "./nav";
import type { ScreenContext, ScreenRegistry } from "./screenRegistry";
import type { ScreenState } from "./screenState";
import { ShellContent } from "./ShellContent";
import { judgeDrag, MAX_SCRIM, PARALLAX, releaseVelocity, startsAtEdge, swipeCompletes, type MoveSample } from "./swipe";
import "./texts";

export interface PhoneLayoutProps {
  ctx: ScreenContext;
  screens: ScreenRegistry;
  agentsEmpty: boolean;
  taskBadge?: number;
  settingsSubPage?: boolean;
  banner?: ReactNode;
}

interface Drag {
  pointer: number;
  x0: number;
  y0: number;
  left: number;
  width: number;
  swiping: boolean;
  samples: MoveSample[];
}

function useEdgeSwipe(back: ScreenState | null, go: (s: ScreenState) => void) {
  const drag = useRef<Drag | null>(null);
  const [offset, setOffset] = useState<{ dx: number; width: number } | null>(null);

  const onPointerDown = (e: ReactPointerEvent<HTMLDivElement>) => {
    if (!back || drag.current) return;
    const box = e.currentTarget.getBoundingClientRect();
    if (!startsAtEdge(e.clientX - box.left)) return;
    drag.current = { pointer: e.pointerId, x0: e.clientX, y0: e.clientY, left: box.left, width: box.width, swiping: false, samples: [{ x: e.clientX, t: e.timeStamp }] };
  };
  const onPointerMove = (e: ReactPointerEvent<HTMLDivElement>) => {
    const d = drag.current;
    if (!d || d.pointer !== e.pointerId) return;
    const dx = e.clientX - d.x0;
    if (!d.swiping) {
      const verdict = judgeDrag(dx, e.clientY - d.y0);
      if (verdict === "reject") {
        drag.current = null;
        return;
      }
      if (verdict === "pending") return;
      d.swiping = true;
      e.currentTarget.setPointerCapture(e.pointerId);
    }
    d.samples.push({ x: e.clientX, t: e.timeStamp });
    if (d.samples.length > 32) d.samples.splice(0, d.samples.length - 32);
    setOffset({ dx: Math.max(0, dx), width: d.width });
  };
  const finish = (e: ReactPointerEvent<HTMLDivElement>, cancelled: boolean) => {
    const d = drag.current;
    if (!d || d.pointer !== e.pointerId) return;
    drag.current = null;
    setOffset(null);
    if (!d.swiping || cancelled || !back) return;
    if (swipeCompletes(Math.max(0, e.clientX - d.x0), releaseVelocity(d.samples), d.width)) go(back);
  };
  return {
    offset,
    handlers: {
      onPointerDown,
      onPointerMove,
      onPointerUp: (e: ReactPointerEvent<HTMLDivElement>) => finish(e, false),
      onPointerCancel: (e: ReactPointerEvent<HTMLDivElement>) => finish(e, true),
    },
  };
}

const TAB_ICON: Record<(typeof PHONE_TABS)[number], IconName> = { agents: "agents", tasks: "tasks", org: "org", scheduled: "scheduled", settings: "settings" };

function BottomBar({ ctx, taskBadge }: { ctx: ScreenContext; taskBadge?: number }) {
  const { t } = useTranslation();
  const c = theme.colors;
  const active = navActiveKey(ctx.screen.name);
  const badge = taskBadgeText(taskBadge);
  return (
    <nav
      data-testid="phone-tabs"
      aria-label={t("nav.main")}
      style={{ flex: "none", display: "flex", borderTop: `1px solid ${c.border}`, background: c.card, padding: "6px 4px 8px" }}
    >
      {PHONE_TABS.map((tab) => {
        const on = active === tab;
        const spoken = tab === "tasks" && badge ? t("nav.tasksUnread", { label: t("nav.tasks"), count: taskBadge }) : t(`nav.${tab}`);
        return (
          <button
            key={tab}
            type="button"
            data-testid={`phone-tab-${tab}`}
            aria-label={spoken}
            aria-current={on ? "page" : undefined}
            onClick={() => {
              const next = agentTabReturnScreen(tab, ctx.screen, "phone");
              if (next) ctx.setScreen(next);
            }}
            style={{
              position: "relative",
              flex: 1,
              display: "flex",
              flexDirection: "column",
              alignItems: "center",
              gap: 2,
              padding: "2px 0",
              border: "none",
              background: "transparent",
              color: on ? c.accent : c.textSecondary,
              fontFamily: UI_FONT_FAMILY,
              fontSize: 10.5,
              fontWeight: on ? 600 : 500,
              cursor: "pointer",
            }}
          >
            <Icon name={TAB_ICON[tab]} size={26} filled={on} />
            <span>{t(`nav.${tab}`)}</span>
            {tab === "tasks" && badge ? (
              <span
                data-testid="phone-task-badge"
                aria-hidden
                style={{
                  position: "absolute",
                  top: 0,
                  left: "calc(50% + 8px)",
                  minWidth: 16,
                  height: 16,
                  padding: "0 4px",
                  boxSizing: "border-box",
                  borderRadius: 8,
                  background: c.failed,
                  color: "#fff",
                  fontSize: 10,
                  fontWeight: 700,
                  lineHeight: "16px",
                  textAlign: "center",
                  boxShadow: `0 0 0 2px ${c.card}`,
                }}
              >
                {badge}
              </span>
            ) : null}
          </button>
        );
      })}
    </nav>
  );
}

export function PhoneLayout({ ctx, screens, agentsEmpty, taskBadge, settingsSubPage, banner }: PhoneLayoutProps) {
  const c = theme.colors;
  const back = phoneSwipeBack(ctx.screen);
  const { offset, handlers } = useEdgeSwipe(back, ctx.setScreen);
  const chrome = navChromeFor("phone", ctx.screen.name, settingsSubPage);
  const progress = offset ? Math.min(1, offset.dx / Math.max(1, offset.width)) : 0;
  const underAgents = offset && back?.name === "agents";
  return (
    <div
      data-testid="phone-layout"
      data-layout="phone"
      style={{ position: "absolute", inset: 0, display: "flex", flexDirection: "column", background: c.bg, color: c.text, fontFamily: UI_FONT_FAMILY, overflow: "hidden" }}
    >
      <div style={{ position: "relative", flex: 1, minHeight: 0, display: "flex", flexDirection: "column" }}>
        {underAgents ? (
          <div aria-hidden style={{ position: "absolute", inset: 0, display: "flex", flexDirection: "column", transform: `translateX(${-(1 - progress) * offset.width * PARALLAX}px)` }}>
            <ShellContent ctx={{ ...ctx, screen: back, back: null }} screens={screens} agentsEmpty={agentsEmpty} />
            <div style={{ position: "absolute", inset: 0, background: "#000", opacity: MAX_SCRIM * (1 - progress) }} />
          </div>
        ) : null}
        <div
          data-testid="phone-content"
          {...handlers}
          style={{
            position: "relative",
            flex: 1,
            minHeight: 0,
            display: "flex",
            flexDirection: "column",
            background: c.bg,
            touchAction: "pan-y",
            transform: offset ? `translateX(${offset.dx}px)` : undefined,
            boxShadow: offset ? "-8px 0 24px rgba(0,0,0,0.18)" : undefined,
          }}
        >
          {banner}
          <ShellContent ctx={ctx} screens={screens} agentsEmpty={agentsEmpty} />
          <div style={{ position: "absolute", top: 8, right: 10, zIndex: 5 }}>
            <ConnectivityDot placement="corner" />
          </div>
        </div>
      </div>
      {chrome === "bottomTabs" ? <BottomBar ctx={ctx} taskBadge={taskBadge} /> : null}
    </div>
  );
}
