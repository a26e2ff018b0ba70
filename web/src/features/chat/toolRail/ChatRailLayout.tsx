// The conversation beside its tool rail. The pane is measured by one
// observer; its width decides whether the open panel docks or lies over
// the conversation.
import { useLayoutEffect, useRef, useState, type ReactNode } from "react";
import type { HubConfig } from "#/hub/config";
import { NODE_SECTION_VIEWS } from "#/features/nodePage/sectionMounts";
import { RAIL_TOOLS, type RailTool } from "../interactions/rail";
import { ChatToolRail } from "./ChatToolRail";
import { railPanelPlacement, toggleRailTool } from "./placement";
import { RailPanel } from "./RailPanel";

// A node tool is offered once this build has its view.
export const OFFERED_RAIL_TOOLS: readonly RailTool[] = RAIL_TOOLS.filter((tool) => tool === "info" || tool === "tasks" || NODE_SECTION_VIEWS[tool] !== undefined);

export function useRailTool() {
  const [open, setOpen] = useState<RailTool | null>(null);
  return { open, pick: (tool: RailTool) => setOpen((now) => toggleRailTool(now, tool)), show: (tool: RailTool) => setOpen(tool), close: () => setOpen(null) };
}

export interface ChatRailLayoutProps {
  cfg: HubConfig;
  alias: string;
  rail: ReturnType<typeof useRailTool>;
  info: ReactNode;
  children: ReactNode;
}

export function ChatRailLayout({ cfg, alias, rail, info, children }: ChatRailLayoutProps) {
  const pane = useRef<HTMLDivElement>(null);
  const [width, setWidth] = useState<number | undefined>(undefined);
  useLayoutEffect(() => {
    const el = pane.current;
    if (!el) return;
    const observer = new ResizeObserver(() => setWidth(el.clientWidth));
    observer.observe(el);
    return () => observer.disconnect();
  }, []);
  const placement = rail.open ? railPanelPlacement(rail.open, width, typeof window === "undefined" ? 1200 : window.innerWidth) : null;
  const panel = rail.open && placement ? <RailPanel cfg={cfg} alias={alias} tool={rail.open} placement={placement} info={info} onClose={rail.close} /> : null;
  return (
    <div ref={pane} data-testid="chat-pane" style={{ flex: 1, minHeight: 0, display: "flex", position: "relative" }}>
      <div style={{ flex: 1, minWidth: 0, minHeight: 0, display: "flex", flexDirection: "column", position: "relative" }}>{children}</div>
      {placement?.kind === "docked" ? panel : null}
      <div style={{ position: "relative", display: "flex" }}>
        {placement?.kind === "overlay" ? panel : null}
        <ChatToolRail tools={OFFERED_RAIL_TOOLS} open={rail.open} onPick={rail.pick} />
      </div>
    </div>
  );
}
