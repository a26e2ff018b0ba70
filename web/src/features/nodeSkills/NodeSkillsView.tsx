// The "技能" section: the skills the node can load, and one skill's text.
import { useEffect, useState } from "react";
import { MarkdownText } from "#/features/chat/markdown/MarkdownText";
import type { HubConfig } from "#/hub/config";
import { listNodeSkills, readNodeSkill, type NodeTarget } from "#/hub/nodeOps";
import { useTranslation } from "#/i18n/translate";
import { listLocalNodeSkills, readLocalNodeSkill } from "#/local/nodes";
import { theme } from "#/platform/appearance/theme";
import { UI_FONT_FAMILY } from "#/theme/fonts";
import { Badge, Notice, SectionTitle } from "#/ui/sectionBits";
import { SkillLibrary } from "./SkillLibrary";
import { viaHub } from "./viaHub";
import { parseSkillEntry, skillBadge, skillsInfoText, stripFrontmatter, type SkillEntry } from "./model";
import "./texts";
import "#/features/nodeFiles/texts";

export function NodeSkillsView({ cfg, alias, nodeId, session }: { cfg: HubConfig; alias: string; nodeId: string | null; session?: Record<string, unknown> | null }) {
  const { t } = useTranslation();
  const c = theme.colors;
  const [skills, setSkills] = useState<SkillEntry[] | null>(null);
  const [roots, setRoots] = useState<string[] | null>(null);
  const [error, setError] = useState("");
  const [open, setOpen] = useState<{ name: string; content: string | null; error?: string } | null>(null);
  // An install or uninstall reads the node's list again, keeping the rows shown meanwhile.
  const [reload, setReload] = useState(0);
  const target: NodeTarget | null = session?.skills_capable === true ? (nodeId ? { node_id: nodeId } : { alias }) : null;

  useEffect(() => {
    let live = true;
    void (async () => {
      if (nodeId) {
        const local = await listLocalNodeSkills(cfg, nodeId, reload > 0 ? { bypassCache: true } : undefined);
        if (local.matched) {
          if (!live) return;
          if (!local.ok) return setError(local.message);
          setRoots(local.payload.roots.filter((r): r is string => typeof r === "string"));
          return setSkills(local.payload.skills.map(parseSkillEntry).filter((s): s is SkillEntry => s !== null));
        }
      }
      if (!target) return live && setError(t("nodeLogs.noTarget"));
      const got = await viaHub(cfg, () => listNodeSkills(cfg, target));
      if (!live) return;
      if (!got.ok) return setError(t("nodeSkills.failed", { error: got.message || t("nodeRequest.noReason") }));
      const doc = got.value as { skills?: unknown[]; roots?: unknown[] };
      setRoots(Array.isArray(doc.roots) ? doc.roots.filter((r): r is string => typeof r === "string") : null);
      setSkills((doc.skills ?? []).map(parseSkillEntry).filter((s): s is SkillEntry => s !== null));
    })();
    return () => {
      live = false;
    };
  }, [cfg, nodeId, alias, target?.node_id, target?.alias, reload]); // eslint-disable-line react-hooks/exhaustive-deps

  const show = async (name: string) => {
    setOpen({ name, content: null });
    if (nodeId) {
      const local = await readLocalNodeSkill(cfg, nodeId, name);
      if (local.matched) {
        if (!local.ok) return setOpen({ name, content: null, error: local.message });
        return setOpen({ name, content: stripFrontmatter(String(local.skill.content ?? "")) });
      }
    }
    if (!target) return;
    const got = await viaHub(cfg, () => readNodeSkill(cfg, target, name));
    if (!got.ok) return setOpen({ name, content: null, error: got.message || t("nodeSkills.unparsable") });
    setOpen({ name, content: stripFrontmatter(String((got.value as { content?: unknown }).content ?? "")) });
  };

  return (
    <section data-testid="node-skills" style={{ display: "flex", flexDirection: "column", gap: 10, fontFamily: UI_FONT_FAMILY }}>
      <SectionTitle title={t("nodeSkills.title")} info={skillsInfoText(roots)}>
        {skills ? <span style={{ fontSize: 12, color: c.textMuted }}>{t("nodeSkills.count", { n: skills.length })}</span> : null}
      </SectionTitle>
      {error ? <Notice text={error} tone="error" /> : skills === null ? <Notice text={t("nodeSkills.reading")} /> : skills.length === 0 ? <Notice text={t("nodeSkills.none")} /> : null}
      {skills && skills.length > 0 ? (
        <div style={{ display: "flex", gap: 12 }}>
          <div style={{ width: 280, flex: "none", border: `1px solid ${c.border}`, borderRadius: 10, background: c.card, padding: 6 }}>
            {skills.map((s) => (
              <button
                key={`${s.scope}:${s.name}`}
                type="button"
                data-testid="node-skill-row"
                onClick={() => void show(s.name)}
                style={{ display: "block", width: "100%", textAlign: "left", border: "none", borderRadius: 8, padding: "7px 9px", cursor: "pointer", fontFamily: UI_FONT_FAMILY, background: open?.name === s.name ? `color-mix(in srgb, ${c.accent} 12%, transparent)` : "transparent", color: c.text }}
              >
                <span style={{ fontWeight: 600, fontSize: 13 }}>{s.name}</span> <Badge text={skillBadge(s)} />
                {s.description ? <div style={{ fontSize: 12, color: c.textSecondary, marginTop: 2 }}>{s.description}</div> : null}
              </button>
            ))}
          </div>
          <div data-testid="node-skill-view" style={{ flex: 1, minWidth: 0, border: `1px solid ${c.border}`, borderRadius: 10, background: c.card, padding: 14, color: c.text, fontSize: 14 }}>
            {!open ? <Notice text={t("nodeSkills.pick")} /> : open.error ? <Notice text={open.error} tone="error" /> : open.content === null ? <Notice text={t("nodeSkills.reading")} /> : <MarkdownText contentWidth={520}>{open.content}</MarkdownText>}
          </div>
        </div>
      ) : null}
      {nodeId ? <SkillLibrary cfg={cfg} nodeId={nodeId} nodeSkills={skills} onChanged={() => setReload((n) => n + 1)} /> : null}
    </section>
  );
}
