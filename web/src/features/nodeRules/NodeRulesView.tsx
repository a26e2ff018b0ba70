// The "规则文件" section: the node's rules file, read straight from its disk
// when it runs here, else through the Hub; edited in a text area and saved
// through the Hub as a node request.
import { useCallback, useEffect, useLayoutEffect, useMemo, useRef, useState, type KeyboardEvent as ReactKeyboardEvent, type PointerEvent as ReactPointerEvent } from "react";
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
import { setSectionLeaveGuard } from "#/features/nodePage/sectionLeave";
import { RULES_EDITOR_MIN_HEIGHT } from "#/features/nodePage/sections";
import { readStored, writeStored } from "#/platform/storage";
import {
  clampSplitRatio,
  findCounter,
  findMatches,
  layoutMode,
  lineOffset,
  lineOfOffset,
  matchFrom,
  OUTLINE_MIN_WINDOW,
  OUTLINE_OPEN_KEY,
  readSplitRatio,
  replaceAll,
  replaceMatch,
  rulesOutline,
  SPLIT_RATIO_KEY,
  SPLIT_STEP,
  stepMatch,
  storedSplitRatio,
} from "./editorRules";
import { HIGHLIGHT_CSS, useRulesFind } from "./useRulesFind";
import "./texts";
import { useLayoutDraft } from "#/features/shell/layoutDrafts";

type Mode = "read" | "edit" | "split";
const MODE_KEY = "rules_view_mode_v1";
const PREVIEW_DEBOUNCE_MS = 150;
const EDITOR_LINE_PX = 13 * 1.6;

function useWindowWidth(): number {
  const [w, setW] = useState(() => window.innerWidth);
  useEffect(() => {
    const on = () => setW(window.innerWidth);
    window.addEventListener("resize", on);
    return () => window.removeEventListener("resize", on);
  }, []);
  return w;
}

// The text shown beside the editor follows typing once it pauses.
function useSettled(value: string, delayMs: number, immediate: boolean): string {
  const [settled, setSettled] = useState(value);
  useEffect(() => {
    if (immediate) return;
    const timer = setTimeout(() => setSettled(value), delayMs);
    return () => clearTimeout(timer);
  }, [value, delayMs, immediate]);
  return immediate ? value : settled;
}

export function NodeRulesView({ cfg, alias, nodeId, session, fill = false }: { cfg: HubConfig; alias: string; nodeId: string | null; session?: Record<string, unknown> | null; fill?: boolean }) {
  const { t } = useTranslation();
  const c = theme.colors;
  const target = rulesFileTarget({ node: { node_id: nodeId ?? undefined, alias }, session: session as never });
  const [fileName, setFileName] = useState(predictedRulesFileName(session?.runtime, session?.agent));
  const [nodeContent, setNodeContent] = useLayoutDraft<string | null>("nodeRules.nodeContent", null);
  const [draft, setDraft] = useLayoutDraft("nodeRules.draft", "");
  // Unsaved text carried over a layout swap outlives the reads the new view
  // makes by itself, until it is saved or the user asks to read again.
  const keepCarried = useRef(hasUnsavedChanges(draft, nodeContent));
  const takeRead = (content: string) => {
    if (!keepCarried.current) setDraft(content);
  };
  const [status, setStatus] = useState<{ text: string; tone: "muted" | "error" } | null>(null);
  const [busy, setBusy] = useState<"" | "read" | "save">("read");
  const [mode, setMode] = useState<Mode>(() => {
    const stored = readStored(MODE_KEY);
    return stored === "edit" || stored === "split" || stored === "read" ? stored : "read";
  });
  const [ratio, setRatio] = useState(() => readSplitRatio(readStored(SPLIT_RATIO_KEY)));
  const [outlineOpen, setOutlineOpen] = useState(() => readStored(OUTLINE_OPEN_KEY) !== "0");
  const [find, setFind] = useState<{ open: boolean; query: string; replacement: string; caseSensitive: boolean; current: number }>({ open: false, query: "", replacement: "", caseSensitive: false, current: 0 });
  const windowWidth = useWindowWidth();
  const editorRef = useRef<HTMLTextAreaElement>(null);
  const previewRef = useRef<HTMLDivElement>(null);
  const findRef = useRef<HTMLInputElement>(null);
  const paneRef = useRef<HTMLDivElement>(null);
  const escapeDown = useRef(false);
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
          takeRead(local.content);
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
      takeRead(content);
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
        keepCarried.current = false;
        setNodeContent(draft);
        setStatus({ text: rulesStatusMessage({ result, op: "write", fileName }) ?? "", tone: "muted" });
      }
    } catch (e) {
      setStatus({ text: t("nodeRules.saveError", { message: messageOf(e) }), tone: "error" });
    }
    setBusy("");
  };

  const shown = layoutMode(mode, windowWidth);
  const unsaved = busy !== "read" && hasUnsavedChanges(draft, nodeContent);
  const unsavedRef = useRef(unsaved);
  useLayoutEffect(() => {
    unsavedRef.current = unsaved;
  }, [unsaved]);
  useEffect(() => setSectionLeaveGuard(() => unsavedRef.current), []);
  const previewText = useSettled(draft, PREVIEW_DEBOUNCE_MS, shown !== "split");
  const outline = useMemo(() => rulesOutline(draft), [draft]);
  const outlineShown = outlineOpen && windowWidth >= OUTLINE_MIN_WINDOW;
  const sourceFound = useMemo(() => findMatches(draft, find.open ? find.query : "", find.caseSensitive), [draft, find.open, find.query, find.caseSensitive]);
  const renderedFound = useRulesFind(previewRef, { active: find.open && shown !== "edit", query: find.query, caseSensitive: find.caseSensitive, current: find.current, content: previewText, scroll: shown === "read", marks: shown === "read" });
  // Read mode counts what is shown; the editor counts the text itself.
  const found = shown === "read" ? renderedFound : sourceFound;
  const current = Math.min(find.current, Math.max(0, found.matches.length - 1));
  const counter = find.query ? (findCounter(current, found) ?? t("nodeRules.find.none")) : "";

  const pickMode = (m: Mode) => {
    setMode(m);
    writeStored(MODE_KEY, m);
  };

  // The editor shows the match as its selection, scrolled into view.
  const selectInEditor = (start: number, end: number, focus: boolean) => {
    const el = editorRef.current;
    if (!el) return;
    if (focus) el.focus();
    el.setSelectionRange(start, end);
    const line = lineOfOffset(draft, start);
    const top = line * EDITOR_LINE_PX;
    if (top < el.scrollTop || top > el.scrollTop + el.clientHeight - EDITOR_LINE_PX * 2) el.scrollTop = Math.max(0, top - el.clientHeight / 3);
  };
  useEffect(() => {
    if (!find.open || shown === "read") return;
    const m = sourceFound.matches[current];
    if (m) selectInEditor(m.start, m.end, false);
    // eslint-disable-next-line react-hooks/exhaustive-deps -- follows the chosen match only
  }, [find.open, current, find.query, find.caseSensitive, shown]);

  const openFind = () => {
    const el = editorRef.current;
    const picked = el && shown !== "read" ? draft.slice(el.selectionStart, el.selectionEnd) : "";
    setFind((f) => {
      const query = picked && !picked.includes("\n") ? picked : f.query;
      const start = el && shown !== "read" ? matchFrom(findMatches(draft, query, f.caseSensitive), el.selectionStart) : f.current;
      return { ...f, open: true, query, current: start };
    });
    requestAnimationFrame(() => {
      findRef.current?.focus();
      findRef.current?.select();
    });
  };
  const closeFind = () => {
    setFind((f) => ({ ...f, open: false }));
    if (shown !== "read") editorRef.current?.focus();
  };
  const step = (by: 1 | -1) => setFind((f) => ({ ...f, current: stepMatch(Math.min(f.current, Math.max(0, found.matches.length - 1)), found.matches.length, by) }));
  const replaceOne = () => {
    const m = sourceFound.matches[Math.min(find.current, sourceFound.matches.length - 1)];
    if (!m) return;
    setDraft(replaceMatch(draft, m, find.replacement));
  };
  const replaceEvery = () => {
    if (sourceFound.matches.length === 0) return;
    setDraft(replaceAll(draft, sourceFound, find.replacement));
    setFind((f) => ({ ...f, current: 0 }));
  };

  // Control-F finds in the rules while the section is shown.
  useEffect(() => {
    const onKey = (e: KeyboardEvent) => {
      if (e.key.toLowerCase() !== "f" || !(e.ctrlKey || e.metaKey) || e.altKey || e.shiftKey) return;
      e.preventDefault();
      openFind();
    };
    window.addEventListener("keydown", onKey);
    return () => window.removeEventListener("keydown", onKey);
  });

  const onFindKeyDown = (e: ReactKeyboardEvent<HTMLInputElement>) => {
    if (e.nativeEvent.isComposing || e.keyCode === 229) return;
    if (e.key === "Enter") {
      e.preventDefault();
      step(e.shiftKey ? -1 : 1);
    } else if (e.key === "Escape") {
      escapeDown.current = true;
      e.preventDefault();
    }
  };
  // Escape acts on its release, so the press that an input method took
  // for itself does not also close the find.
  const onFindKeyUp = (e: ReactKeyboardEvent<HTMLInputElement>) => {
    if (e.key !== "Escape" || !escapeDown.current) return;
    escapeDown.current = false;
    if (e.nativeEvent.isComposing || e.keyCode === 229) return;
    closeFind();
  };

  const goToLine = (line: number) => {
    if (shown !== "edit") previewRef.current?.querySelector(`[data-from="${line}"]`)?.scrollIntoView({ block: "start" });
    if (shown !== "read") {
      const at = lineOffset(draft, line);
      selectInEditor(at, at, true);
    }
  };
  // A double click in read mode edits the block's source line.
  const onPreviewDoubleClick = (e: React.MouseEvent<HTMLDivElement>) => {
    if (shown !== "read") return;
    const block = (e.target as HTMLElement).closest("[data-from]");
    const line = Number(block?.getAttribute("data-from"));
    if (!Number.isFinite(line)) return;
    pickMode("edit");
    requestAnimationFrame(() => {
      const at = lineOffset(draft, line);
      selectInEditor(at, at, true);
    });
  };

  const setRatioStored = (n: number) => {
    const next = clampSplitRatio(n);
    setRatio(next);
    writeStored(SPLIT_RATIO_KEY, storedSplitRatio(next));
  };
  const onDividerDown = (e: ReactPointerEvent<HTMLDivElement>) => {
    const pane = paneRef.current;
    if (!pane) return;
    e.preventDefault();
    const target = e.currentTarget;
    target.setPointerCapture(e.pointerId);
    const box = pane.getBoundingClientRect();
    let last = ratio;
    const move = (ev: PointerEvent) => {
      last = clampSplitRatio((ev.clientX - box.left) / Math.max(1, box.width));
      setRatio(last);
    };
    const up = () => {
      target.removeEventListener("pointermove", move);
      target.removeEventListener("pointerup", up);
      target.removeEventListener("pointercancel", up);
      setRatioStored(last);
    };
    target.addEventListener("pointermove", move);
    target.addEventListener("pointerup", up);
    target.addEventListener("pointercancel", up);
  };

  // Given the page's height the panes take what the toolbar leaves; elsewhere
  // they keep a height of their own.
  const paneStyle = { ...(fill ? { minHeight: RULES_EDITOR_MIN_HEIGHT } : { minHeight: 380, height: 460 }), boxSizing: "border-box" as const, borderRadius: 10, border: `1px solid ${c.border}`, background: c.card, color: c.text };
  const editor = (
    <textarea
      ref={editorRef}
      data-testid="node-rules-editor"
      data-rules-editor=""
      value={draft}
      onChange={(e) => setDraft(e.target.value)}
      spellCheck={false}
      style={{ ...paneStyle, flex: shown === "split" ? `0 0 calc(${(ratio * 100).toFixed(2)}% - 6px)` : 1, minWidth: 0, resize: "none", padding: 12, fontFamily: MONO_FONT_FAMILY, fontSize: 13, lineHeight: 1.6 }}
    />
  );
  const preview = (
    <div ref={previewRef} data-testid="node-rules-preview" onDoubleClick={onPreviewDoubleClick} style={{ ...paneStyle, flex: 1, minWidth: 0, padding: 14, fontSize: 14, overflow: "auto" }}>
      {previewText ? (
        <MarkdownText contentWidth={560} sourceLines>
          {previewText}
        </MarkdownText>
      ) : (
        <span style={{ color: c.textMuted }}>{t("nodeRules.empty")}</span>
      )}
    </div>
  );
  const findInput = { flex: 1, minWidth: 0, padding: "5px 8px", borderRadius: 7, border: `1px solid ${c.border}`, background: c.bg, color: c.text, fontFamily: "inherit", fontSize: 12.5, outline: "none" };
  const findBar = find.open ? (
    <div data-testid="node-rules-find" style={{ display: "flex", flexDirection: "column", gap: 6, padding: "8px 10px", borderRadius: 10, border: `1px solid ${c.border}`, background: c.card }}>
      <div style={{ display: "flex", alignItems: "center", gap: 6 }}>
        <input
          ref={findRef}
          data-testid="node-rules-find-input"
          value={find.query}
          placeholder={t("nodeRules.find.placeholder")}
          aria-label={t("nodeRules.find.placeholder")}
          onChange={(e) => setFind((f) => ({ ...f, query: e.target.value, current: 0 }))}
          onKeyDown={onFindKeyDown}
          onKeyUp={onFindKeyUp}
          style={findInput}
        />
        <span data-testid="node-rules-find-count" style={{ minWidth: 44, textAlign: "right", fontSize: 12, color: c.textMuted, fontVariantNumeric: "tabular-nums" }}>
          {counter}
        </span>
        <PillButton label="↑" title={t("nodeRules.find.previous")} onPress={() => step(-1)} disabled={found.matches.length === 0} testId="node-rules-find-prev" />
        <PillButton label="↓" title={t("nodeRules.find.next")} onPress={() => step(1)} disabled={found.matches.length === 0} testId="node-rules-find-next" />
        <PillButton label="Aa" title={t("nodeRules.find.case")} active={find.caseSensitive} onPress={() => setFind((f) => ({ ...f, caseSensitive: !f.caseSensitive, current: 0 }))} testId="node-rules-find-case" />
        <PillButton label="×" title={t("nodeRules.find.close")} onPress={closeFind} testId="node-rules-find-close" />
      </div>
      <div style={{ display: "flex", alignItems: "center", gap: 6 }}>
        <input
          data-testid="node-rules-replace-input"
          value={find.replacement}
          placeholder={t("nodeRules.find.replacement")}
          aria-label={t("nodeRules.find.replacement")}
          onChange={(e) => setFind((f) => ({ ...f, replacement: e.target.value }))}
          style={findInput}
        />
        <PillButton label={t("nodeRules.find.replace")} onPress={replaceOne} disabled={sourceFound.matches.length === 0 || busy === "save"} testId="node-rules-replace" />
        <PillButton label={t("nodeRules.find.replaceAll")} onPress={replaceEvery} disabled={sourceFound.matches.length === 0 || busy === "save"} testId="node-rules-replace-all" />
      </div>
    </div>
  ) : null;
  const outlinePanel = outlineShown ? (
    <nav data-testid="node-rules-outline" aria-label={t("nodeRules.outline")} style={{ flex: "0 0 150px", ...(fill ? {} : { maxHeight: 460 }), overflowY: "auto", display: "flex", flexDirection: "column", gap: 1, padding: "8px 6px", boxSizing: "border-box", borderRadius: 10, border: `1px solid ${c.border}`, background: c.card }}>
      <div style={{ padding: "2px 8px 6px", fontSize: 11.5, fontWeight: 600, color: c.textMuted }}>{t("nodeRules.outline")}</div>
      {outline.length === 0 ? <div style={{ padding: "2px 8px", fontSize: 12, color: c.textMuted }}>{t("nodeRules.outlineEmpty")}</div> : null}
      {outline.map((entry) => (
        <button
          key={`${entry.line}`}
          type="button"
          data-line={entry.line}
          onClick={() => goToLine(entry.line)}
          title={entry.text}
          style={{ textAlign: "left", padding: `4px 8px 4px ${8 + (entry.level - 1) * 12}px`, border: "none", borderRadius: 6, background: "transparent", color: entry.level === 1 ? c.text : c.textSecondary, fontFamily: "inherit", fontSize: 12.5, fontWeight: entry.level === 1 ? 600 : 450, cursor: "pointer", overflow: "hidden", textOverflow: "ellipsis", whiteSpace: "nowrap" }}
        >
          {entry.text}
        </button>
      ))}
    </nav>
  ) : null;
  return (
    <section data-testid="node-rules" style={{ display: "flex", flexDirection: "column", gap: 10, fontFamily: UI_FONT_FAMILY, ...(fill ? { flex: "1 1 auto" } : {}) }}>
      <style>{HIGHLIGHT_CSS}</style>
      <SectionTitle title={`${t("nodeRules.title")} · ${fileName}`} info={`${t("nodeRules.info", { file: fileName })}${t("nodeRules.infoDoubleClick")}`} />
      <div data-testid="node-rules-toolbar" style={{ display: "flex", alignItems: "center", gap: 8, flexWrap: "wrap" }}>
        <div role="group" style={{ display: "flex", gap: 4 }}>
          {(["read", "edit", "split"] as const).map((m) => (
            <PillButton key={m} label={t(`nodeRules.mode.${m}`)} active={mode === m} onPress={() => pickMode(m)} testId={`node-rules-mode-${m}`} />
          ))}
        </div>
        <span style={{ flex: 1 }} />
        {windowWidth >= OUTLINE_MIN_WINDOW ? (
          <PillButton
            label={t("nodeRules.outline")}
            active={outlineOpen}
            onPress={() => {
              setOutlineOpen(!outlineOpen);
              writeStored(OUTLINE_OPEN_KEY, outlineOpen ? "0" : "1");
            }}
            testId="node-rules-outline-toggle"
          />
        ) : null}
        <PillButton label={t("nodeRules.find.open")} active={find.open} onPress={() => (find.open ? closeFind() : openFind())} testId="node-rules-find-open" />
        <PillButton label={t("nodeRules.reread")} onPress={() => {
            keepCarried.current = false;
            void read();
          }}
          disabled={!!busy}
          testId="node-rules-reread" />
        <PillButton primary label={busy === "save" ? t("nodeRules.saving") : t("nodeRules.save")} onPress={() => void save()} disabled={!!busy || !target || !hasUnsavedChanges(draft, nodeContent)} testId="node-rules-save" />
      </div>
      {status ? <Notice text={status.text} tone={status.tone} testId="node-rules-status" /> : null}
      {findBar}
      <div data-testid="node-rules-body" style={{ display: "flex", gap: 12, alignItems: "stretch", ...(fill ? { flex: "1 1 0", minHeight: RULES_EDITOR_MIN_HEIGHT } : {}) }}>
        {outlinePanel}
        <div ref={paneRef} data-testid="node-rules-panes" data-mode={shown} style={{ flex: 1, minWidth: 0, display: "flex", alignItems: "stretch" }}>
          {shown !== "read" ? editor : null}
          {shown === "split" ? (
            <div
              role="separator"
              aria-orientation="vertical"
              aria-label={t("nodeRules.divider")}
              aria-valuemin={25}
              aria-valuemax={75}
              aria-valuenow={Math.round(ratio * 100)}
              tabIndex={0}
              data-testid="node-rules-divider"
              onPointerDown={onDividerDown}
              onKeyDown={(e) => {
                if (e.key === "ArrowLeft" || e.key === "ArrowRight") {
                  e.preventDefault();
                  setRatioStored(ratio + (e.key === "ArrowLeft" ? -SPLIT_STEP : SPLIT_STEP));
                }
              }}
              style={{ flex: "0 0 12px", cursor: "col-resize", display: "flex", justifyContent: "center", touchAction: "none", outline: "none" }}
            >
              <span style={{ width: 2, borderRadius: 1, background: c.border }} />
            </div>
          ) : null}
          {shown !== "edit" ? preview : null}
        </div>
      </div>
    </section>
  );
}
