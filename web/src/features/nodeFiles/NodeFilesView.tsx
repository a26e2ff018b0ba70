// The "项目文件夹" section of a node: its working directory as a tree and a
// preview of the chosen file. Everything the node sends is shown as text
// (or as safe Markdown); SVG and HTML files show their source.
import { useCallback, useEffect, useMemo, useRef, useState, type KeyboardEvent } from "react";
import { MarkdownText } from "#/features/chat/markdown/MarkdownText";
import type { HubConfig } from "#/hub/config";
import type { NodeTarget } from "#/hub/nodeOps";
import { useTranslation } from "#/i18n/translate";
import { isLocalOpenBlockedByName } from "#/local/attachmentRules";
import { openLocalNodeFile, revealLocalNodeFile } from "#/local/attachments";
import { theme } from "#/platform/appearance/theme";
import { MONO_FONT_FAMILY, UI_FONT_FAMILY } from "#/theme/fonts";
import { Badge, Notice, PillButton, SectionTitle } from "#/ui/sectionBits";
import { createFilesReader, type Read } from "./readNodeFiles";
import { ancestorsOf, childPath, entryAction, fileNotice, filesSupport, formatSize, lineNumberGutter, pathCrumbs, refreshOrder, relativeTime, SECRET_FILE_MESSAGE_KEY, viewerModeFor, type FileEntry, type Listing, type NodeFile } from "./rules";
import "./texts";

export interface NodeFilesViewProps {
  cfg: HubConfig;
  alias: string;
  nodeId: string | null;
  session?: Record<string, unknown> | null;
}

type Row =
  | { kind: "entry"; path: string; depth: number; entry: FileEntry }
  | { kind: "marker"; path: string; depth: number; text: string; tone: "muted" | "error" };

type Opened = { path: string; state: "loading" } | { path: string; state: "notice"; text: string } | { path: string; state: "file"; file: NodeFile; local: boolean } | { path: string; state: "error"; text: string };

export function NodeFilesView({ cfg, alias, nodeId, session }: NodeFilesViewProps) {
  const { t } = useTranslation();
  const c = theme.colors;
  const [listings, setListings] = useState<Map<string, Listing>>(new Map());
  const [expanded, setExpanded] = useState<Set<string>>(new Set([""]));
  const [loadingDirs, setLoadingDirs] = useState<Set<string>>(new Set());
  const [errors, setErrors] = useState<Map<string, string>>(new Map());
  const [local, setLocal] = useState<boolean | null>(null);
  const [opened, setOpened] = useState<Opened | null>(null);
  const [focus, setFocus] = useState("");
  const [notice, setNotice] = useState("");
  const inFlight = useRef(new Map<string, Promise<void>>());
  const support = filesSupport(session as never);
  const target: NodeTarget | null = support.ok ? (nodeId ? { node_id: nodeId } : { alias }) : null;
  const targetKey = target ? `${target.node_id ?? ""}|${target.alias ?? ""}` : "";
  const { reader, controller } = useMemo(() => {
    const c = new AbortController();
    return { reader: createFilesReader(cfg, nodeId, target, c.signal), controller: c };
  }, [cfg, nodeId, targetKey]); // eslint-disable-line react-hooks/exhaustive-deps -- the target is its key
  useEffect(() => () => controller.abort(), [controller]);

  const setIn = <V,>(set: (fn: (m: Map<string, V>) => Map<string, V>) => void, key: string, value: V | undefined) =>
    set((m) => {
      const next = new Map(m);
      if (value === undefined) next.delete(key);
      else next.set(key, value);
      return next;
    });

  const fetchDir = useCallback(
    (path: string, fresh = false): Promise<void> => {
      const running = inFlight.current.get(path);
      if (running) return running;
      setLoadingDirs((s) => new Set(s).add(path));
      const run = reader.listing(path, { fresh }).then((read: Read<Listing>) => {
        inFlight.current.delete(path);
        setLoadingDirs((s) => {
          const next = new Set(s);
          next.delete(path);
          return next;
        });
        setLocal((was) => was ?? read.local);
        if (read.ok) {
          setIn(setListings, path, read.value);
          setIn(setErrors, path, undefined);
        } else setIn(setErrors, path, read.message);
      });
      inFlight.current.set(path, run);
      return run;
    },
    [reader],
  );

  useEffect(() => {
    void fetchDir("");
  }, [fetchDir]);

  const refresh = async () => {
    setListings(new Map());
    for (const dir of refreshOrder(expanded)) await fetchDir(dir, true);
    if (opened && opened.state === "file") void open(opened.path, true);
  };

  const open = async (path: string, fresh = false) => {
    setOpened({ path, state: "loading" });
    for (const dir of ancestorsOf(path)) {
      if (!listings.has(dir)) void fetchDir(dir);
    }
    setExpanded((s) => new Set([...s, ...ancestorsOf(path)]));
    const read = await reader.file(path, { fresh });
    if (!read.ok) return setOpened({ path, state: "error", text: read.message });
    setOpened({ path, state: "file", file: read.value, local: read.local });
  };

  const activate = (row: Extract<Row, { kind: "entry" }>) => {
    const action = entryAction(row.entry);
    setFocus(row.path);
    if (action.kind === "descend") {
      setExpanded((s) => {
        const next = new Set(s);
        if (next.has(row.path)) next.delete(row.path);
        else {
          next.add(row.path);
          if (!listings.has(row.path)) void fetchDir(row.path);
        }
        return next;
      });
    } else if (action.kind === "secret") {
      // A credential file is never asked for: its row opens only the notice.
      setOpened({ path: row.path, state: "notice", text: t(SECRET_FILE_MESSAGE_KEY) });
    } else if (action.kind === "open") void open(row.path);
    else setNotice(t("nodeFiles.refused", { name: row.entry.name, reason: action.reason }));
  };

  const rows = useMemo(() => {
    const out: Row[] = [];
    const walk = (dir: string, depth: number) => {
      const listing = listings.get(dir);
      const error = errors.get(dir);
      if (!listing) {
        if (error) out.push({ kind: "marker", path: `${dir}#error`, depth, text: error, tone: "error" });
        else if (loadingDirs.has(dir)) out.push({ kind: "marker", path: `${dir}#loading`, depth, text: t("nodeFiles.loading"), tone: "muted" });
        return;
      }
      if (listing.entries.length === 0) out.push({ kind: "marker", path: `${dir}#empty`, depth, text: t("nodeFiles.empty"), tone: "muted" });
      for (const entry of listing.entries) {
        const path = childPath(dir, entry.name);
        out.push({ kind: "entry", path, depth, entry });
        if (expanded.has(path) && entryAction(entry).kind === "descend") walk(path, depth + 1);
      }
      if (listing.truncated) out.push({ kind: "marker", path: `${dir}#truncated`, depth, text: t("nodeFiles.truncated", { shown: listing.entries.length, total: listing.total }), tone: "muted" });
    };
    walk("", 0);
    return out;
  }, [listings, errors, loadingDirs, expanded, t]);

  const entryRows = rows.filter((r): r is Extract<Row, { kind: "entry" }> => r.kind === "entry");
  const onTreeKey = (e: KeyboardEvent) => {
    const at = entryRows.findIndex((r) => r.path === focus);
    const row = entryRows[at];
    const move = (i: number) => {
      const next = entryRows[Math.max(0, Math.min(entryRows.length - 1, i))];
      if (next) {
        setFocus(next.path);
        document.querySelector<HTMLElement>(`[data-tree-path="${CSS.escape(next.path)}"]`)?.focus();
      }
    };
    if (e.key === "ArrowDown") move(at + 1);
    else if (e.key === "ArrowUp") move(at - 1);
    else if (e.key === "Enter" && row) activate(row);
    else if ((e.key === "ArrowRight" || e.key === "ArrowLeft") && row && entryAction(row.entry).kind === "descend") {
      const isOpen = expanded.has(row.path);
      if ((e.key === "ArrowRight") !== isOpen) activate(row);
    } else return;
    e.preventDefault();
  };

  if (!nodeId && !support.ok) return <Notice text={support.message} testId="node-files-unsupported" />;

  return (
    <section data-testid="node-files" style={{ display: "flex", flexDirection: "column", gap: 10, fontFamily: UI_FONT_FAMILY, minWidth: 0 }}>
      <SectionTitle title={t("nodeFiles.title")} info={t("nodeFiles.info")}>
        {local !== null ? <Badge text={local ? t("nodeLogs.source.local") : t("nodeLogs.source.remote")} tone="accent" /> : null}
        <PillButton label={t("nodeFiles.refresh")} onPress={() => void refresh()} testId="node-files-refresh" />
      </SectionTitle>
      {notice ? <Notice text={notice} testId="node-files-notice" /> : null}
      <div style={{ display: "flex", gap: 12, minHeight: 420, alignItems: "stretch" }}>
        <div
          role="tree"
          aria-label={t("nodeFiles.title")}
          data-testid="node-files-tree"
          onKeyDown={onTreeKey}
          style={{ width: 280, flex: "none", border: `1px solid ${c.border}`, borderRadius: 10, background: c.card, padding: "6px 0", overflow: "auto", maxHeight: 560 }}
        >
          {rows.map((row) =>
            row.kind === "marker" ? (
              <div key={row.path} data-testid="node-files-marker" style={{ padding: `3px 10px 3px ${14 + row.depth * 16}px`, fontSize: 12, color: row.tone === "error" ? c.failed : c.textMuted }}>
                {row.text}
              </div>
            ) : (
              <TreeRow key={row.path} row={row} focused={focus === row.path || (!focus && row === entryRows[0])} open={expanded.has(row.path)} selected={opened?.path === row.path} onPress={() => activate(row)} />
            ),
          )}
        </div>
        <div style={{ flex: 1, minWidth: 0, border: `1px solid ${c.border}`, borderRadius: 10, background: c.card, padding: 14, overflow: "auto", maxHeight: 560 }}>
          <FilePane key={opened?.path ?? ""} opened={opened} cfg={cfg} nodeId={nodeId} />
        </div>
      </div>
    </section>
  );
}

function TreeRow({ row, focused, open, selected, onPress }: { row: Extract<Row, { kind: "entry" }>; focused: boolean; open: boolean; selected: boolean; onPress(): void }) {
  const c = theme.colors;
  const action = entryAction(row.entry);
  const dir = action.kind === "descend";
  const icon = dir ? (open ? "▾" : "▸") : row.entry.type === "dir" || row.entry.type === "symlink" ? "▪" : "·";
  return (
    <div
      role="treeitem"
      tabIndex={focused ? 0 : -1}
      aria-expanded={dir ? open : undefined}
      aria-selected={selected}
      data-tree-path={row.path}
      data-testid="node-files-row"
      data-name={row.entry.name}
      onClick={onPress}
      style={{
        display: "flex",
        alignItems: "center",
        gap: 6,
        padding: `3px 10px 3px ${10 + row.depth * 16}px`,
        fontSize: 13,
        cursor: action.kind === "none" ? "default" : "pointer",
        color: action.kind === "none" || action.kind === "secret" ? c.textMuted : c.text,
        background: selected ? `color-mix(in srgb, ${c.accent} 12%, transparent)` : "transparent",
        whiteSpace: "nowrap",
      }}
    >
      <span aria-hidden style={{ width: 12, color: c.textSecondary }}>
        {icon}
      </span>
      <span style={{ overflow: "hidden", textOverflow: "ellipsis", fontWeight: dir ? 600 : 400 }}>{row.entry.name}</span>
      {action.kind === "none" && row.entry.type === "dir" ? <span style={{ fontSize: 11, color: c.textMuted }}>{action.reason}</span> : null}
    </div>
  );
}

function FilePane({ opened, cfg, nodeId }: { opened: Opened | null; cfg: HubConfig; nodeId: string | null }) {
  const { t } = useTranslation();
  const c = theme.colors;
  const [actionText, setActionText] = useState("");
  const [now] = useState(() => Date.now());
  if (!opened) return <Notice text={t("nodeFiles.pickFile")} />;
  const crumbs = pathCrumbs(opened.path);
  const header = (
    <div data-testid="node-files-crumbs" style={{ fontSize: 12, color: c.textSecondary, marginBottom: 8 }}>
      {crumbs.map((crumb) => crumb.label).join(" / ")}
    </div>
  );
  if (opened.state === "loading") return <>{header}<Notice text={t("nodeFiles.loading")} /></>;
  if (opened.state === "notice") return <>{header}<Notice text={opened.text} testId="node-files-secret" /></>;
  if (opened.state === "error") return <>{header}<Notice text={opened.text} tone="error" testId="node-files-error" /></>;
  const { file } = opened;
  const notice = fileNotice(file);
  const mode = viewerModeFor(file.name);
  const native = opened.local && nodeId;
  const run = async (kind: "open" | "reveal") => {
    if (!nodeId) return;
    const r = kind === "open" ? await openLocalNodeFile(cfg, nodeId, file.path) : await revealLocalNodeFile(cfg, nodeId, file.path);
    if (!r.matched) setActionText(t(kind === "open" ? "nodeFiles.openUnmatched" : "nodeFiles.revealUnmatched"));
    else if (!r.ok) setActionText("message" in r ? r.message : "");
  };
  return (
    <div data-testid="node-files-viewer" data-mode={mode}>
      {header}
      <div style={{ display: "flex", alignItems: "center", gap: 8, marginBottom: 10, flexWrap: "wrap" }}>
        <strong style={{ fontSize: 14, color: c.text }}>{file.name}</strong>
        <span style={{ fontSize: 12, color: c.textMuted }}>
          {file.size !== undefined ? formatSize(file.size) : ""}
          {file.mtime !== undefined ? ` · ${relativeTime(file.mtime, now)}` : ""}
        </span>
        <div style={{ flex: 1 }} />
        {native && !isLocalOpenBlockedByName(file.path) ? <PillButton label={t("nodeFiles.open")} onPress={() => void run("open")} testId="node-files-open" /> : null}
        {native ? <PillButton label={t("nodeFiles.reveal")} onPress={() => void run("reveal")} testId="node-files-reveal" /> : null}
      </div>
      {actionText ? <Notice text={actionText} tone="error" testId="node-files-action-error" /> : null}
      {notice ? (
        <Notice text={notice} testId="node-files-notice-file" />
      ) : mode === "markdown" ? (
        <div data-testid="node-files-markdown" style={{ fontSize: 14, color: c.text }}>
          <MarkdownText contentWidth={560}>{file.content ?? ""}</MarkdownText>
        </div>
      ) : (
        <CodeBlock content={file.content ?? ""} />
      )}
    </div>
  );
}

function CodeBlock({ content }: { content: string }) {
  const c = theme.colors;
  const count = lineNumberGutter(content);
  const gutter = Array.from({ length: count }, (_, i) => i + 1).join("\n");
  return (
    <div data-testid="node-files-code" style={{ display: "flex", fontFamily: MONO_FONT_FAMILY, fontSize: 12.5, lineHeight: 1.55, overflowX: "auto" }}>
      <pre aria-hidden style={{ margin: 0, padding: "0 10px 0 0", textAlign: "right", color: c.textMuted, userSelect: "none", borderRight: `1px solid ${c.border}` }}>
        {gutter}
      </pre>
      <pre style={{ margin: 0, padding: "0 0 0 10px", color: c.text, whiteSpace: "pre" }}>{content.endsWith("\n") ? content.slice(0, -1) : content}</pre>
    </div>
  );
}
