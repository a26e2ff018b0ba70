// The Hub's published skills, to install on the node or remove from it.
// Each press sends one node request and waits for the node's answer.
import { useEffect, useState } from "react";
import type { HubConfig } from "#/hub/config";
import { fetchHubSkills, installNodeSkill, uninstallNodeSkill, waitForNodeSkillRequest } from "#/hub/skills";
import { useTranslation } from "#/i18n/translate";
import { theme } from "#/platform/appearance/theme";
import { UI_FONT_FAMILY } from "#/theme/fonts";
import { Notice, PillButton } from "#/ui/sectionBits";
import { installedOnNode, librarySkills, runtimeHint, searchLibrary, type LibrarySkill } from "./library";
import type { SkillEntry } from "./model";
import "./texts";

type Library = { state: "loading" } | { state: "hidden" } | { state: "failed"; error: string } | { state: "ready"; skills: LibrarySkill[] };

export function SkillLibrary({ cfg, nodeId, nodeSkills, onChanged }: { cfg: HubConfig; nodeId: string; nodeSkills: SkillEntry[] | null; onChanged(): void }) {
  const { t } = useTranslation();
  const c = theme.colors;
  const [library, setLibrary] = useState<Library>({ state: "loading" });
  const [query, setQuery] = useState("");
  const [busy, setBusy] = useState<{ id: string; op: "install" | "uninstall" } | null>(null);
  const [message, setMessage] = useState<{ ok: boolean; text: string } | null>(null);

  useEffect(() => {
    let live = true;
    void fetchHubSkills(cfg).then((reply) => {
      if (!live) return;
      if (reply.ok) setLibrary({ state: "ready", skills: librarySkills(reply.skills) });
      else setLibrary(reply.unsupported ? { state: "hidden" } : { state: "failed", error: reply.error });
    });
    return () => {
      live = false;
    };
  }, [cfg]);

  if (library.state === "hidden") return null;

  const run = async (skill: LibrarySkill, op: "install" | "uninstall") => {
    if (busy) return;
    setBusy({ id: skill.id, op });
    setMessage(null);
    const sent = op === "install" ? await installNodeSkill(cfg, nodeId, skill.id) : await uninstallNodeSkill(cfg, nodeId, skill.slug);
    if (!sent.ok) {
      setBusy(null);
      // A Hub without node installs offers no library at all.
      if (sent.unsupported) return setLibrary({ state: "hidden" });
      return setMessage({ ok: false, text: t(`nodeSkills.library.${op}Failed`, { error: sent.error }) });
    }
    const answer = await waitForNodeSkillRequest(cfg, nodeId, sent.request_id);
    setBusy(null);
    if (!answer.ok) return setMessage({ ok: false, text: t(`nodeSkills.library.${op}Failed`, { error: answer.error }) });
    if (answer.status !== "done") return setMessage({ ok: false, text: t(`nodeSkills.library.${op}Failed`, { error: answer.error || answer.status }) });
    const hint = op === "install" ? runtimeHint(answer.result) : "";
    setMessage({ ok: true, text: t(`nodeSkills.library.${op}ed`, { name: skill.name }) + (hint ? t("nodeSkills.library.hint", { hint }) : "") });
    onChanged();
  };

  const shown = library.state === "ready" ? searchLibrary(library.skills, query) : [];
  return (
    <div data-testid="node-skill-library" style={{ display: "flex", flexDirection: "column", gap: 8, border: `1px solid ${c.border}`, borderRadius: 10, background: c.card, padding: 12, fontFamily: UI_FONT_FAMILY }}>
      <div style={{ display: "flex", alignItems: "center", gap: 10 }}>
        <span style={{ fontSize: 13.5, fontWeight: 650, color: c.text }}>{t("nodeSkills.library.title")}</span>
        <span style={{ flex: 1 }} />
        <input
          data-testid="node-skill-library-search"
          value={query}
          onChange={(e) => setQuery(e.target.value)}
          placeholder={t("nodeSkills.library.search")}
          aria-label={t("nodeSkills.library.search")}
          style={{ width: 220, padding: "5px 9px", borderRadius: 7, border: `1px solid ${c.border}`, background: c.bg, color: c.text, fontFamily: "inherit", fontSize: 12.5, outline: "none" }}
        />
      </div>
      {message ? <Notice text={message.text} tone={message.ok ? "muted" : "error"} testId="node-skill-library-message" /> : null}
      {library.state === "loading" ? <Notice text={t("nodeSkills.library.loading")} /> : null}
      {library.state === "failed" ? <Notice text={library.error} tone="error" /> : null}
      {library.state === "ready" && shown.length === 0 ? <Notice text={t("nodeSkills.library.empty")} /> : null}
      {shown.map((skill) => {
        const installed = installedOnNode(skill, nodeSkills);
        const mine = busy?.id === skill.id;
        return (
          <div key={skill.id} data-testid="node-skill-library-row" data-slug={skill.slug} style={{ display: "flex", alignItems: "center", gap: 10, padding: "6px 4px", borderTop: `1px solid ${c.border}` }}>
            <div style={{ flex: 1, minWidth: 0 }}>
              <div style={{ fontSize: 13, fontWeight: 600, color: c.text }}>
                {skill.name}
                <span style={{ marginLeft: 6, fontSize: 11.5, fontWeight: 400, color: c.textMuted }}>
                  {skill.slug}
                  {skill.version ? ` · v${skill.version.replace(/^v/i, "")}` : ""}
                </span>
              </div>
              {skill.description ? <div style={{ fontSize: 12, color: c.textSecondary, marginTop: 2, overflow: "hidden", textOverflow: "ellipsis", whiteSpace: "nowrap" }}>{skill.description}</div> : null}
            </div>
            {installed ? (
              <PillButton label={mine && busy?.op === "uninstall" ? t("nodeSkills.library.uninstalling") : t("nodeSkills.library.uninstall")} onPress={() => void run(skill, "uninstall")} disabled={busy !== null} testId="node-skill-uninstall" />
            ) : null}
            <PillButton
              primary={!installed}
              label={mine && busy?.op === "install" ? t("nodeSkills.library.installing") : t(installed ? "nodeSkills.library.update" : "nodeSkills.library.install")}
              onPress={() => void run(skill, "install")}
              disabled={busy !== null}
              testId="node-skill-install"
            />
          </div>
        );
      })}
    </div>
  );
}
