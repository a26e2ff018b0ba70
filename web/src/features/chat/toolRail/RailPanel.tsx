// One rail panel: its title bar and the tool's view, the node's own
// section views for rules, skills, files, schedules and logs, the agent's
// task board panel for tasks.
import type { ReactNode } from "react";
import type { HubConfig } from "#/hub/config";
import { useTranslation } from "#/i18n/translate";
import { theme } from "#/platform/appearance/theme";
import { UI_FONT_FAMILY } from "#/theme/fonts";
import { useEscapeLayer } from "#/ui/escapeLayers";
import { NODE_SECTION_VIEWS } from "#/features/nodePage/sectionMounts";
import { useNodePage } from "#/features/nodePage/useNodePage";
import { NodeTaskPanel } from "#/features/nodeTasks/NodeTaskPanel";
import { AgentTaskPanel } from "#/features/tasks/rail/AgentTaskPanel";
import type { RailTool } from "../interactions/rail";
import { railToolState, type RailPlacement } from "./placement";
import "./texts";

type NodeTool = Exclude<RailTool, "info" | "tasks">;

function NodeToolBody({ cfg, alias, tool }: { cfg: HubConfig; alias: string; tool: NodeTool }) {
  const { t } = useTranslation();
  const c = theme.colors;
  const page = useNodePage(cfg, alias, tool);
  const view = NODE_SECTION_VIEWS[tool];
  const hint = (text: string, testId: string) => (
    <div data-testid={testId} style={{ padding: "24px 4px", color: c.textMuted, fontSize: 13, textAlign: "center" }}>
      {text}
    </div>
  );
  if (page.state === "loading") return hint(t("chat.rail.loadingNode"), "chat-rail-loading");
  if (!view || railToolState(tool, { nodeId: page.nodeId || null, hasSession: Boolean(page.snap.session) }) === "needsNode") return hint(t("chat.rail.needsNode"), "chat-rail-needs-node");
  return <>{view({ cfg, alias, nodeId: page.nodeId, node: page.snap.node, session: page.snap.session, local: false, offline: false, readOnly: false })}</>;
}

function TasksBody({ cfg, alias }: { cfg: HubConfig; alias: string }) {
  const page = useNodePage(cfg, alias, "tasks");
  return <AgentTaskPanel cfg={cfg} alias={alias} nodeId={page.nodeId || null} dispatched={<NodeTaskPanel cfg={cfg} alias={alias} />} />;
}

export interface RailPanelProps {
  cfg: HubConfig;
  alias: string;
  tool: RailTool;
  placement: RailPlacement;
  info: ReactNode;
  onClose(): void;
}

export function RailPanel({ cfg, alias, tool, placement, info, onClose }: RailPanelProps) {
  const { t } = useTranslation();
  const c = theme.colors;
  // Over the conversation the panel is a layer Escape closes; docked it stays.
  useEscapeLayer(placement.kind === "overlay" ? onClose : null);
  const overlay = placement.kind === "overlay";
  return (
    <aside
      data-testid="chat-rail-panel"
      data-tool={tool}
      data-placement={placement.kind}
      aria-label={t(`chat.rail.${tool}`)}
      style={{
        width: placement.width,
        flex: "none",
        minHeight: 0,
        display: "flex",
        flexDirection: "column",
        background: c.bg,
        borderLeft: `1px solid ${c.border}`,
        fontFamily: UI_FONT_FAMILY,
        fontSize: 13,
        ...(overlay ? { position: "absolute", top: 0, bottom: 0, right: "100%", zIndex: 25, boxShadow: "-12px 0 32px rgba(0,0,0,0.12)" } : null),
      }}
    >
      <div style={{ display: "flex", alignItems: "center", gap: 8, padding: "12px 14px", borderBottom: `1px solid ${c.border}` }}>
        <span style={{ flex: 1, minWidth: 0, fontSize: 14, fontWeight: 600, color: c.text, overflow: "hidden", textOverflow: "ellipsis", whiteSpace: "nowrap" }}>{t(tool === "info" ? "chat.info" : `chat.rail.${tool}`)}</span>
        <button
          type="button"
          data-testid="chat-rail-panel-close"
          aria-label={t(tool === "info" ? "chat.closeInfo" : "chat.rail.close")}
          title={t(tool === "info" ? "chat.closeInfo" : "chat.rail.close")}
          onClick={onClose}
          style={{ width: 28, height: 28, display: "grid", placeItems: "center", border: "none", borderRadius: 7, background: "transparent", color: c.textSecondary, cursor: "pointer" }}
        >
          <svg width="16" height="16" viewBox="0 0 24 24" fill="none" stroke="currentColor" strokeWidth="2" strokeLinecap="round" aria-hidden>
            <path d="M6 6l12 12M18 6L6 18" />
          </svg>
        </button>
      </div>
      <div style={{ flex: 1, minHeight: 0, overflowY: "auto", padding: tool === "info" ? 0 : "12px 14px 20px", color: c.text }}>
        {tool === "info" ? info : tool === "tasks" ? <TasksBody cfg={cfg} alias={alias} /> : <NodeToolBody key={tool} cfg={cfg} alias={alias} tool={tool} />}
      </div>
    </aside>
  );
}
