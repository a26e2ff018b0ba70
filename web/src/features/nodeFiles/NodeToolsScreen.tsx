// One node's files, logs, rules and skills as sections of their own screen,
// opened with the node's alias and id. The node page mounts the same
// sections; this screen reaches them from the local set-up screen's list.
import { useEffect, useState } from "react";
import { NodeLogsView } from "#/features/nodeLogs/NodeLogsView";
import { NodeRulesView } from "#/features/nodeRules/NodeRulesView";
import { NodeSkillsView } from "#/features/nodeSkills/NodeSkillsView";
import type { HubConfig } from "#/hub/config";
import { fetchNodeStatus } from "#/hub/status";
import { useTranslation } from "#/i18n/translate";
import { theme } from "#/platform/appearance/theme";
import { UI_FONT_FAMILY } from "#/theme/fonts";
import { PillButton } from "#/ui/sectionBits";
import { NodeFilesView } from "./NodeFilesView";
import "./texts";

type Section = "files" | "logs" | "rules" | "skills";
const SECTIONS: ReadonlyArray<{ key: Section; label: string }> = [
  { key: "files", label: "nodeFiles.title" },
  { key: "logs", label: "nodeLogs.title" },
  { key: "rules", label: "nodeRules.title" },
  { key: "skills", label: "nodeSkills.title" },
];

export function NodeToolsScreen({ cfg, alias, nodeId }: { cfg: HubConfig; alias: string; nodeId: string | null }) {
  const { t } = useTranslation();
  const c = theme.colors;
  const [section, setSection] = useState<Section>("files");
  const [session, setSession] = useState<Record<string, unknown> | null>(null);
  useEffect(() => {
    let live = true;
    fetchNodeStatus(cfg, alias).then(
      (body) => {
        const row = Array.isArray(body.sessions) ? body.sessions.find((s) => s.alias === alias) : undefined;
        if (live) setSession(row ?? null);
      },
      () => {},
    );
    return () => {
      live = false;
    };
  }, [cfg, alias]);
  return (
    <div data-testid="node-tools" style={{ flex: 1, minHeight: 0, overflowY: "auto", padding: "18px 26px 36px", display: "flex", flexDirection: "column", gap: 14, fontFamily: UI_FONT_FAMILY }}>
      <div style={{ display: "flex", alignItems: "baseline", gap: 10 }}>
        <h2 style={{ margin: 0, fontSize: 20, fontWeight: 650, color: c.text }}>{alias}</h2>
        {nodeId ? <span style={{ fontSize: 12, color: c.textMuted }}>{nodeId}</span> : null}
      </div>
      <div role="tablist" style={{ display: "flex", gap: 6 }}>
        {SECTIONS.map((s) => (
          <PillButton key={s.key} label={t(s.label)} active={section === s.key} onPress={() => setSection(s.key)} testId={`node-tools-${s.key}`} />
        ))}
      </div>
      {section === "files" ? <NodeFilesView cfg={cfg} alias={alias} nodeId={nodeId} session={session} /> : null}
      {section === "logs" ? <NodeLogsView cfg={cfg} alias={alias} nodeId={nodeId} session={session} /> : null}
      {section === "rules" ? <NodeRulesView cfg={cfg} alias={alias} nodeId={nodeId} session={session} /> : null}
      {section === "skills" ? <NodeSkillsView cfg={cfg} alias={alias} nodeId={nodeId} session={session} /> : null}
    </div>
  );
}
