// The desktop layout: rail, workspace sidebar, and the content with its
// banners and the shortcut toast.
import type { ReactNode } from "react";
import { theme } from "#/platform/appearance/theme";
import { UI_FONT_FAMILY } from "#/theme/fonts";
import type { RailTab } from "./nav";
import { Rail } from "./Rail";
import type { ScreenContext, ScreenRegistry } from "./screenRegistry";
import { ShellContent } from "./ShellContent";
import { sidebarFor } from "./sidebar";
import { WorkspaceSidebar, type SidebarRenderer } from "./WorkspaceSidebar";

export interface DesktopShellProps {
  ctx: ScreenContext;
  screens: ScreenRegistry;
  agentsEmpty: boolean;
  taskBadge?: number;
  renderSidebar?: SidebarRenderer;
  isManagedAgent?: (alias: string) => boolean;
  banners?: ReactNode;
  toast?: ReactNode;
  tour?: ReactNode;
  onTab(tab: RailTab): void;
  onSettings(): void;
}

export function DesktopShell(props: DesktopShellProps) {
  const c = theme.colors;
  const { ctx } = props;
  const sidebar = sidebarFor(ctx.screen, props.isManagedAgent);
  return (
    <div
      data-testid="desktop-shell"
      data-layout="desktop"
      style={{ position: "absolute", inset: 0, display: "flex", background: c.bg, color: c.text, fontFamily: UI_FONT_FAMILY, overflow: "hidden" }}
    >
      <Rail screen={ctx.screen} taskBadge={props.taskBadge} onTab={props.onTab} onSettings={props.onSettings} tour={props.tour} />
      {sidebar ? <WorkspaceSidebar kind={sidebar} ctx={ctx} render={props.renderSidebar} /> : null}
      <main style={{ position: "relative", flex: 1, minWidth: 0, minHeight: 0, display: "flex", flexDirection: "column" }}>
        {props.banners}
        <ShellContent ctx={ctx} screens={props.screens} agentsEmpty={props.agentsEmpty} />
        {props.toast}
      </main>
    </div>
  );
}
