// The "运行日志" section of a node: its own run logs, newest first. A node on
// this machine is read from its files and followed by a file watch; any
// other is asked through the Hub and followed by polling.
import { useCallback, useEffect, useMemo, useRef, useState, type KeyboardEvent, type UIEvent } from "react";
import type { HubConfig } from "#/hub/config";
import type { NodeTarget } from "#/hub/nodeOps";
import { useTranslation } from "#/i18n/translate";
import { canUseLocalNodeLogs, peekCachedLogTail, prependOlderLocalLines, readNodeLogDirect, rememberCachedLogTail, watchLocalNodeLogs, type NodeLogLine } from "#/local/logs";
import { localNodeLogsScope } from "#/local/scope";
import { theme } from "#/platform/appearance/theme";
import { MONO_FONT_FAMILY, UI_FONT_FAMILY } from "#/theme/fonts";
import { Badge, Notice, PillButton, SectionTitle } from "#/ui/sectionBits";
import { exportLogText } from "./exportLogs";
import {
  conciseText,
  exportFileName,
  followSince,
  LOG_LEVEL_CHIPS,
  LOGS_FOLLOW_MS,
  LOGS_KEEP_MAX,
  LOGS_LINES,
  LOGS_LOCAL_KEEP_MAX,
  LOGS_NOTICE_MS,
  LOGS_SEARCH_DEBOUNCE_MS,
  lineTone,
  linesAsText,
  logsEmptyMessage,
  logsQuery,
  logsSupport,
  mergeFollow,
  mergeOlder,
  moreLinesCount,
  shortSavedPath,
  visibleLines,
  type LevelChip,
} from "./model";
import { readRemoteTail } from "./remoteTail";
import "./texts";

export interface NodeLogsViewProps {
  cfg: HubConfig;
  alias: string;
  nodeId: string | null;
  // The node's session row from the Hub's status, when there is one.
  session?: Record<string, unknown> | null;
  // The page's offline fall-back: only this machine's files are read.
  offline?: boolean;
  onSourceChange?(source: "local" | "remote" | null): void;
  // Given the page's height, the list takes what the toolbar leaves.
  fill?: boolean;
}

type Source = "local" | "remote" | null;
interface ViewState {
  lines: NodeLogLine[];
  files: string[];
  matched: number;
  nowTs: number | null;
  hasMore: boolean;
  cursor: number | null;
}

const ROW_HEIGHT = 22;
const OVERSCAN = 20;
const VIEWPORT = 420;
const LOGS_MIN_HEIGHT = 160;

// Only the rows in view (and a margin) are drawn: a log keeps up to 20000.
function useRowWindow(count: number) {
  const [top, setTop] = useState(0);
  const [height, setHeight] = useState(VIEWPORT);
  const [list, setList] = useState<HTMLDivElement | null>(null);
  // The list's height follows the page when it fills it: measured, not assumed.
  useEffect(() => {
    if (!list) return;
    const measure = () => setHeight(list.clientHeight || VIEWPORT);
    measure();
    const observer = new ResizeObserver(measure);
    observer.observe(list);
    return () => observer.disconnect();
  }, [list]);
  const onScroll = useCallback((e: UIEvent<HTMLDivElement>) => setTop(e.currentTarget.scrollTop), []);
  const start = Math.max(0, Math.floor(top / ROW_HEIGHT) - OVERSCAN);
  const end = Math.min(count, Math.ceil((top + height) / ROW_HEIGHT) + OVERSCAN);
  return { start, end, onScroll, attach: setList };
}

const targetOf = (nodeId: string | null, alias: string): NodeTarget | null => (nodeId ? { node_id: nodeId } : alias ? { alias } : null);

const errorText = (e: unknown) => (typeof e === "string" ? e : e instanceof Error ? e.message : String(e));

export function NodeLogsView(props: NodeLogsViewProps) {
  const { t } = useTranslation();
  const c = theme.colors;
  const { cfg, alias, nodeId, session, offline, fill = false } = props;
  const cacheKey = `${localNodeLogsScope(cfg)}|${nodeId ?? ""}|${alias}`;
  const [view, setView] = useState<ViewState>(() => {
    const cached = peekCachedLogTail(cacheKey);
    return { lines: cached?.lines ?? [], files: cached?.files ?? [], matched: cached?.matched ?? 0, nowTs: cached?.now_ts ?? null, hasMore: false, cursor: null };
  });
  const [source, setSource] = useState<Source>(null);
  const [loading, setLoading] = useState(true);
  const [error, setError] = useState("");
  const [level, setLevel] = useState<LevelChip>("all");
  const [detail, setDetail] = useState(false);
  const [follow, setFollow] = useState(false);
  const [typed, setTyped] = useState("");
  const [search, setSearch] = useState("");
  const [notice, setNotice] = useState("");
  const [reload, setReload] = useState(0);
  const searchBox = useRef<HTMLInputElement>(null);
  const viewRef = useRef(view);
  useEffect(() => {
    viewRef.current = view;
  }, [view]);
  const { onSourceChange } = props;

  const useLocal = !!nodeId && canUseLocalNodeLogs();
  const support = logsSupport(session as never);
  const target = targetOf(nodeId, alias);
  const remoteOk = !offline && support.ok && target !== null;

  useEffect(() => onSourceChange?.(source), [source]); // eslint-disable-line react-hooks/exhaustive-deps -- told once per change of source

  useEffect(() => {
    const id = setTimeout(() => setSearch(typed), LOGS_SEARCH_DEBOUNCE_MS);
    return () => clearTimeout(id);
  }, [typed]);

  useEffect(() => {
    if (!notice) return;
    const id = setTimeout(() => setNotice(""), LOGS_NOTICE_MS);
    return () => clearTimeout(id);
  }, [notice]);

  const remember = useCallback(
    (next: ViewState) => rememberCachedLogTail(cacheKey, { files: next.files, lines: next.lines, truncated: false, matched: next.matched, now_ts: next.nowTs }),
    [cacheKey],
  );

  // The first read, and again after a filter change or a refresh.
  useEffect(() => {
    const abort = new AbortController();
    void (async () => {
      await Promise.resolve();
      if (abort.signal.aborted) return;
      setError("");
      setLoading(true);
      if (useLocal && nodeId) {
        const read = await readNodeLogDirect({ cfg, nodeId, lines: 500, level, grep: search });
        if (abort.signal.aborted) return;
        if (!read.ok) {
          setLoading(false);
          setError(read.message);
          return;
        }
        if (read.page.matched) {
          const tail = read.page.tail;
          const next = { lines: tail.lines, files: tail.files, matched: tail.matched, nowTs: tail.now_ts, hasMore: read.page.hasMore, cursor: read.page.nextCursor };
          setView(next);
          remember(next);
          setSource("local");
          setLoading(false);
          return;
        }
      }
      const remote = targetOf(nodeId, alias);
      if (!remoteOk || !remote) {
        setLoading(false);
        setSource(null);
        setError(support.ok ? t("nodeLogs.noTarget") : support.message);
        return;
      }
      const tail = await readRemoteTail(cfg, remote, logsQuery({ lines: LOGS_LINES, level, search }), abort.signal);
      if (abort.signal.aborted) return;
      setLoading(false);
      if (!tail.ok) {
        setError(tail.message);
        return;
      }
      const next = { lines: tail.tail.lines, files: tail.tail.files, matched: tail.tail.matched, nowTs: tail.tail.now_ts, hasMore: false, cursor: null };
      setView(next);
      remember(next);
      setSource("remote");
    })();
    return () => abort.abort();
    // eslint-disable-next-line react-hooks/exhaustive-deps -- the read depends on what it asks for, not on the session object's identity
  }, [cacheKey, level, search, reload, useLocal, remoteOk]);

  // Following: a file watch for a local node, a polling chain otherwise.
  useEffect(() => {
    if (!follow || !source) return;
    if (source === "local" && nodeId) {
      return watchLocalNodeLogs({
        cfg,
        nodeId,
        level,
        grep: search,
        onLines: (lines, files, nowTs) =>
          setView((v) => {
            const merged = mergeFollow(v.lines, lines, LOGS_LOCAL_KEEP_MAX);
            if (merged === v.lines) return v;
            const next = { ...v, lines: merged, files: files.length ? files : v.files, nowTs: nowTs ?? v.nowTs, matched: v.matched + (merged.length - v.lines.length) };
            remember(next);
            return next;
          }),
        onError: (message) => setError(message),
      });
    }
    const remote = targetOf(nodeId, alias);
    if (source !== "remote" || !remote) return;
    const abort = new AbortController();
    let timer: ReturnType<typeof setTimeout> | null = null;
    // Each pass starts a while after the previous one ended: never two at once.
    const pass = async () => {
      const since = followSince(viewRef.current.lines, viewRef.current.nowTs);
      const tail = await readRemoteTail(cfg, remote, logsQuery({ lines: LOGS_LINES, level, search, sinceTs: since }), abort.signal);
      if (abort.signal.aborted) return;
      if (tail.ok) {
        setView((v) => {
          const merged = mergeFollow(v.lines, tail.tail.lines, LOGS_KEEP_MAX);
          if (merged === v.lines && tail.tail.now_ts === v.nowTs) return v;
          const next = { ...v, lines: merged, nowTs: tail.tail.now_ts ?? v.nowTs };
          remember(next);
          return next;
        });
      }
      timer = setTimeout(() => void pass(), LOGS_FOLLOW_MS);
    };
    timer = setTimeout(() => void pass(), LOGS_FOLLOW_MS);
    return () => {
      abort.abort();
      if (timer) clearTimeout(timer);
    };
    // eslint-disable-next-line react-hooks/exhaustive-deps -- a follow restarts with its filters, not with each merged line
  }, [follow, source, level, search, nodeId, cacheKey]);

  const shown = useMemo(() => visibleLines(view.lines, { detail, level }), [view.lines, detail, level]);
  const more = source === "remote" ? moreLinesCount(view.lines.length, view.matched) : null;
  const canLoadOlder = (source === "local" && view.hasMore && view.cursor !== null) || more !== null;
  const { start: winStart, end: winEnd, onScroll: onListScroll, attach: attachList } = useRowWindow(shown.length);

  const loadOlder = async () => {
    const remote = targetOf(nodeId, alias);
    if (source === "local" && nodeId && view.cursor !== null) {
      const read = await readNodeLogDirect({ cfg, nodeId, lines: 500, cursor: view.cursor, level, grep: search });
      if (!read.ok) return setError(read.message);
      setView((v) => {
        const next = { ...v, lines: prependOlderLocalLines(v.lines, read.page.tail.lines), hasMore: read.page.hasMore, cursor: read.page.nextCursor };
        remember(next);
        return next;
      });
    } else if (source === "remote" && remote && more !== null) {
      const tail = await readRemoteTail(cfg, remote, logsQuery({ lines: more, level, search }), new AbortController().signal);
      if (!tail.ok) return setError(tail.message);
      setView((v) => ({ ...v, lines: mergeOlder(v.lines, tail.tail.lines), matched: tail.tail.matched }));
    }
  };

  const copy = async () => {
    const text = linesAsText(shown);
    if (!text) return;
    try {
      await navigator.clipboard.writeText(text);
      setNotice(t("nodeLogs.copied", { n: shown.length }));
    } catch {
      setNotice(t("nodeLogs.copyFailed"));
    }
  };

  const save = async () => {
    const text = linesAsText(shown);
    if (!text) return;
    const name = exportFileName(alias, new Date());
    try {
      const out = await exportLogText(name, text, t("nodeLogs.saveTitle", { name }));
      if (out.kind === "saved") setNotice(t("nodeLogs.exported", { path: shortSavedPath(out.path) }));
      else if (out.kind === "downloaded") setNotice(t("nodeLogs.downloaded", { name }));
    } catch (e) {
      setNotice(t("nodeLogs.exportFailed", { error: errorText(e) }));
    }
  };

  const onKey = (e: KeyboardEvent) => {
    if ((e.ctrlKey || e.metaKey) && e.key.toLowerCase() === "f") {
      e.preventDefault();
      searchBox.current?.focus();
    }
  };

  const badge = source === "local" ? t("nodeLogs.source.local") : source === "remote" ? t("nodeLogs.source.remote") : null;
  const endText = more !== null ? t("nodeLogs.moreLines", { n: Math.max(0, view.matched - view.lines.length) }) : canLoadOlder ? t("nodeLogs.moreLogs") : "";

  return (
    <section data-testid="node-logs" data-source={source ?? ""} onKeyDown={onKey} style={{ display: "flex", flexDirection: "column", gap: 10, fontFamily: UI_FONT_FAMILY, minWidth: 0, ...(fill ? { flex: "1 1 auto" } : {}) }}>
      <SectionTitle title={t("nodeLogs.title")} info={t("nodeLogs.info")}>
        {badge ? <Badge text={badge} tone="accent" testId="node-logs-source" /> : null}
      </SectionTitle>
      {offline && source === "local" ? <Notice text={t("nodeLogs.offlineLocal")} testId="node-logs-offline" /> : null}
      <div style={{ display: "flex", alignItems: "center", gap: 6, flexWrap: "wrap" }}>
        {LOG_LEVEL_CHIPS.map((chip) => (
          <PillButton key={chip.key} label={t(chip.label)} active={level === chip.key} onPress={() => setLevel(chip.key)} testId={`node-logs-level-${chip.key}`} />
        ))}
        <PillButton label={t("nodeLogs.detail")} active={detail} onPress={() => setDetail((v) => !v)} testId="node-logs-detail" />
        <PillButton label={t("nodeLogs.follow")} active={follow} onPress={() => setFollow((v) => !v)} testId="node-logs-follow" disabled={!source} />
        <div style={{ flex: 1 }} />
        <input
          ref={searchBox}
          data-testid="node-logs-search"
          value={typed}
          placeholder={t("nodeLogs.search")}
          aria-label={t("nodeLogs.search")}
          onChange={(e) => setTyped(e.target.value)}
          style={{ width: 170, padding: "5px 9px", borderRadius: 7, border: `1px solid ${c.border}`, background: c.card, color: c.text, fontFamily: UI_FONT_FAMILY, fontSize: 12.5 }}
        />
        {typed ? <PillButton label={t("nodeLogs.clearSearch")} onPress={() => setTyped("")} /> : null}
        <PillButton label={t("nodeLogs.refresh")} onPress={() => setReload((n) => n + 1)} testId="node-logs-refresh" />
        <PillButton label={t("nodeLogs.copy")} onPress={() => void copy()} disabled={shown.length === 0} testId="node-logs-copy" />
        <PillButton label={t("nodeLogs.export")} onPress={() => void save()} disabled={shown.length === 0} testId="node-logs-export" />
      </div>
      {follow && source ? (
        <div data-testid="node-logs-following" style={{ fontSize: 12, color: c.running }}>
          {source === "remote" ? t("nodeLogs.followingEvery", { n: LOGS_FOLLOW_MS / 1000 }) : t("nodeLogs.following")}
        </div>
      ) : null}
      {notice ? <Notice text={notice} testId="node-logs-notice" /> : null}
      {error ? <Notice text={error} tone="error" testId="node-logs-error" /> : null}
      {loading && view.lines.length === 0 ? (
        <Notice text={t("nodeLogs.loading")} testId="node-logs-loading" />
      ) : !error && shown.length === 0 ? (
        <Notice text={logsEmptyMessage({ files: view.files }, level, search)} testId="node-logs-empty" />
      ) : shown.length > 0 ? (
        <div
          ref={attachList}
          data-testid="node-logs-list"
          role="log"
          onScroll={onListScroll}
          style={{ ...(fill ? { flex: "1 1 0", minHeight: LOGS_MIN_HEIGHT } : { height: VIEWPORT }), overflowY: "auto", border: `1px solid ${c.border}`, borderRadius: 10, background: c.card }}>
          <div style={{ height: (shown.length + 2) * ROW_HEIGHT, position: "relative" }}>
            {shown.slice(winStart, winEnd).map((line, i) => {
              const tone = lineTone(line.level);
              return (
                <div
                  key={line.key}
                  data-testid="node-logs-line"
                  title={line.text}
                  style={{
                    position: "absolute",
                    top: (winStart + i) * ROW_HEIGHT,
                    left: 0,
                    right: 0,
                    height: ROW_HEIGHT,
                    lineHeight: `${ROW_HEIGHT}px`,
                    padding: "0 12px",
                    fontFamily: MONO_FONT_FAMILY,
                    fontSize: 12,
                    whiteSpace: "pre",
                    overflow: "hidden",
                    textOverflow: "ellipsis",
                    color: tone === "error" ? c.failed : tone === "warn" ? c.blocked : c.text,
                  }}
                >
                  {detail ? line.text.replace(/\n/g, " ⏎ ") : conciseText(line.text)}
                </div>
              );
            })}
            <div
              style={{ position: "absolute", top: shown.length * ROW_HEIGHT, left: 0, right: 0, height: ROW_HEIGHT * 2, display: "flex", alignItems: "center", gap: 8, padding: "0 12px", fontSize: 12, color: c.textMuted }}
            >
              <span>
                {t("nodeLogs.shown", { n: shown.length })}
                {endText}
              </span>
              {canLoadOlder ? <PillButton label={t("nodeLogs.loadOlder")} onPress={() => void loadOlder()} testId="node-logs-older" /> : null}
            </div>
          </div>
        </div>
      ) : null}
    </section>
  );
}
