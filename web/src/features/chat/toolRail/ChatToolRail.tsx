// The desktop tool rail at the conversation's right edge: one button per
// tool, the open one pressed.
import { useTranslation } from "#/i18n/translate";
import { theme } from "#/platform/appearance/theme";
import { CHAT_TOOL_RAIL_WIDTH, type RailTool } from "../interactions/rail";
import { RailIcon } from "./icons";
import "../interactions/texts";
import "./texts";

export function ChatToolRail({ tools, open, onPick }: { tools: readonly RailTool[]; open: RailTool | null; onPick(tool: RailTool): void }) {
  const { t } = useTranslation();
  const c = theme.colors;
  return (
    <nav
      data-testid="chat-tool-rail"
      aria-label={t("chat.rail.label")}
      style={{ width: CHAT_TOOL_RAIL_WIDTH, flex: "none", display: "flex", flexDirection: "column", alignItems: "center", gap: 4, padding: "10px 0", borderLeft: `1px solid ${c.border}`, background: c.bg }}
    >
      {tools.map((tool) => {
        const pressed = open === tool;
        return (
          <button
            key={tool}
            type="button"
            data-testid={`chat-rail-${tool}`}
            aria-pressed={pressed}
            aria-label={t(`chat.rail.${tool}`)}
            title={t(`chat.rail.${tool}`)}
            onClick={() => onPick(tool)}
            style={{
              width: 32,
              height: 32,
              display: "grid",
              placeItems: "center",
              border: "none",
              borderRadius: 8,
              cursor: "pointer",
              background: pressed ? `color-mix(in srgb, ${c.accent} 14%, transparent)` : "transparent",
              color: pressed ? c.accent : c.textSecondary,
            }}
          >
            <RailIcon tool={tool} />
          </button>
        );
      })}
    </nav>
  );
}
