// The "规则文件" section: the node's rules file, read straight from its disk
// when it runs here, else through the Hub; edited in a text area and saved
// through the Hub as a node request.
import { useCallback, useEffect, useRef, useState } from "react";
import { MarkdownText } from "#/features/chat/markdown/MarkdownText";
import type { HubConfig } from "#/hub/config";
import { messageOf } from "#/hub/errors";
import { readNodeRulesFile, writeNodeRulesFile } from "#/hub/nodeOps";
import {
  hasUnsavedChanges,
  predictedRulesFileName,
  requestIdToFollow,
  resultProblem,
  RULES_MAX_WAIT_MS,
  rulesErrorMessage,
  rulesFileTarget,
  rulesMaxWaitMessage,
  rulesStatusMessage,
  rulesSupport,
  rulesUnsupportedMessage,
  waitForRulesFileResult,
} from "#/hub/nodeRequest";
import { useTranslation } from "#/i18n/translate";
import { readLocalNodeRules } from "#/local/nodes";
import { theme } from "#/platform/appearance/theme";
import { MONO_FONT_FAMILY, UI_FONT_FAMILY } from "#/theme/fonts";
import { Notice, PillButton, SectionTitle } from "#/ui/sectionBits";
import "./texts";

type Mode = "read" | "edit" | "split";
const MODE_KEY = "rules_view_mode_v1";

export function NodeRulesView({ cfg, alias, nodeId, session }: { cfg: HubConfig; alias: string; nodeId: string | null; session?: Record<string, unknown> | null }) {
  const { t } = useTranslation();
  const c = theme.colors;
  const target = rulesFileTarget({ node: { node_id: nodeId ?? undefined, alias }, session: session as never });
  const [fileName, setFileName] = useState(predictedRulesFileName(session?.runtime, session?.agent));
  const [nodeContent, setNodeContent] = useState<string | null>(null);
  const [draft, setDraft] = useState("");
  const [status, setStatus] = useState<{ text: string; tone: "muted" | "error" } | null>(null);
  const [busy, setBusy] = useState<"" | "read" | "save">("read");
  const [mode, setMode] = useState<Mode>(() => {
    const stored = localStorage.getItem(MODE_KEY);
    return stored === "edit" || stored === "split" || stored === "read" ? stored : "read";
  });
  const generation = useRef(0);
  const abort = useRef<AbortController | null>(null);
  useEffect(() => () => abort.current?.abort(), []);

  const read = useCallback(async () => {
    await Promise.resolve();
    const gen = ++generation.current;
    abort.current?.abort();
    const controller = new AbortController();
    abort.current = controller;
    setBusy("read");
    setStatus(null);
    const done = (text: string | null, tone: "muted" | "error" = "muted") => {
      if (gen !== generation.current) return;
      setBusy("");
      setStatus(text ? { text, tone } : null);
    };
    try {
      if (nodeId) {
        const local = await readLocalNodeRules(cfg, nodeId, { bypassCache: true });
        if (local.matched) {
          if (!local.ok) return done(local.message, "error");
          setFileName(local.fileName);
          setNodeContent(local.exists ? local.content : null);
          setDraft(local.content);
          return done(local.exists ? null : t("nodeRules.missingLocal"));
        }
      }
      if (!target || rulesSupport(session as never) === "unsupported") return done(rulesUnsupportedMessage(session as never), "error");
      setStatus({ text: t("nodeRequest.reading", { file: fileName }), tone: "muted" });
      const watchdog = setTimeout(() => {
        controller.abort();
        done(rulesMaxWaitMessage(), "error");
      }, RULES_MAX_WAIT_MS);
      const reply = await readNodeRulesFile(cfg, target);
      const rid = requestIdToFollow(reply);
      if (!rid) {
        clearTimeout(watchdog);
        return done(reply.ok ? t("nodeOps.emptyReply") : reply.error, "error");
      }
      const result = await waitForRulesFileResult(cfg, rid, { signal: controller.signal });
      clearTimeout(watchdog);
      if (gen !== generation.current || controller.signal.aborted) return;
      const problem = result.ok && (result.status === "failed" || result.status === "timeout") ? rulesStatusMessage({ result, op: "read", fileName }) : resultProblem(result, "read");
      if (problem) return done(problem || t("nodeRules.readIncomplete"), "error");
      if (result.file_name) setFileName(result.file_name);
      const content = typeof result.content === "string" ? result.content : "";
      setNodeContent(result.exists === false ? null : content);
      setDraft(content);
      done(rulesStatusMessage({ result, op: "read", fileName: result.file_name || fileName }));
    } catch (e) {
      done(t("nodeRules.readError", { message: messageOf(e) }), "error");
    }
  }, [cfg, nodeId, alias, session]); // eslint-disable-line react-hooks/exhaustive-deps

  useEffect(() => {
    void Promise.resolve().then(read);
  }, [read]);

  const save = async () => {
    if (!target) return;
    setBusy("save");
    setStatus({ text: t("nodeRequest.writing", { file: fileName }), tone: "muted" });
    try {
      const reply = await writeNodeRulesFile(cfg, target, draft);
      if (!reply.ok) {
        if (reply.existing_request_id) {
          await waitForRulesFileResult(cfg, reply.existing_request_id);
          setStatus({ text: t("nodeRules.saveAgain"), tone: "muted" });
        } else setStatus({ text: reply.error, tone: "error" });
        return setBusy("");
      }
      const result = await waitForRulesFileResult(cfg, reply.request_id);
      if (!result.ok) setStatus({ text: rulesErrorMessage(result.error), tone: "error" });
      else if (result.status !== "done") setStatus({ text: rulesStatusMessage({ result, op: "write", fileName }) ?? "", tone: "error" });
      else {
        setNodeContent(draft);
        setStatus({ text: rulesStatusMessage({ result, op: "write", fileName }) ?? "", tone: "muted" });
      }
    } catch (e) {
      setStatus({ text: t("nodeRules.saveError", { message: messageOf(e) }), tone: "error" });
    }
    setBusy("");
  };

  const pickMode = (m: Mode) => {
    setMode(m);
    try {
      localStorage.setItem(MODE_KEY, m);
    } catch {
      // A full or refused storage only forgets the choice.
    }
  };

  const editor = (
    <textarea
      data-testid="node-rules-editor"
      value={draft}
      onChange={(e) => setDraft(e.target.value)}
      spellCheck={false}
      style={{ flex: 1, minHeight: 380, resize: "vertical", padding: 12, borderRadius: 10, border: `1px solid ${c.border}`, background: c.card, color: c.text, fontFamily: MONO_FONT_FAMILY, fontSize: 13, lineHeight: 1.6 }}
    />
  );
  const preview = (
    <div data-testid="node-rules-preview" style={{ flex: 1, minHeight: 380, padding: 14, borderRadius: 10, border: `1px solid ${c.border}`, background: c.card, color: c.text, fontSize: 14, overflow: "auto" }}>
      {draft ? <MarkdownText contentWidth={560}>{draft}</MarkdownText> : <span style={{ color: c.textMuted }}>{t("nodeRules.empty")}</span>}
    </div>
  );
  return (
    <section data-testid="node-rules" style={{ display: "flex", flexDirection: "column", gap: 10, fontFamily: UI_FONT_FAMILY }}>
      <SectionTitle title={`${t("nodeRules.title")} · ${fileName}`} info={t("nodeRules.info", { file: fileName })}>
        {(["read", "edit", "split"] as const).map((m) => (
          <PillButton key={m} label={t(`nodeRules.mode.${m}`)} active={mode === m} onPress={() => pickMode(m)} testId={`node-rules-mode-${m}`} />
        ))}
        <PillButton label={t("nodeRules.reread")} onPress={() => void read()} disabled={!!busy} testId="node-rules-reread" />
        <PillButton primary label={busy === "save" ? t("nodeRules.saving") : t("nodeRules.save")} onPress={() => void save()} disabled={!!busy || !target || !hasUnsavedChanges(draft, nodeContent)} testId="node-rules-save" />
      </SectionTitle>
      {status ? <Notice text={status.text} tone={status.tone} testId="node-rules-status" /> : null}
      <div style={{ display: "flex", gap: 12 }}>
        {mode !== "read" ? editor : null}
        {mode !== "edit" ? preview : null}
      </div>
    </section>
  );
}
