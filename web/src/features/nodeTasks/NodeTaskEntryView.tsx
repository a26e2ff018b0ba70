// One dispatched task in the node task panel: who sent it, when, what it
// asks and where it stands; pressing it shows the timeline, the content,
// the reply and the session id.
import { useEffect, useState } from "react";
import { useTranslation } from "#/i18n/translate";
import { theme } from "#/platform/appearance/theme";
import { UI_FONT_FAMILY } from "#/theme/fonts";
import { senderLabel, shortSessionId, type NodeTaskEntry } from "./group";
import { nodeTaskProgress, relativeTime } from "./progress";
import { entryPreview, taskCaption } from "./preview";
import { nodeTaskTimeline } from "./timeline";
import "./texts";

export type EntryKind = "running" | "stale" | "queue" | "recent" | "reminder";

const COPY_NOTE_MS = 1800;
const FAILED: ReadonlySet<string> = new Set(["failed", "timeout", "expired"]);
const CANCELLED: ReadonlySet<string> = new Set(["cancelled", "canceled"]);

function outcomeKey(entry: NodeTaskEntry): string | null {
  const outcome = entry.queue?.outcome;
  if (outcome) return `nodeTasks.outcome.${outcome}`;
  if (FAILED.has(entry.status)) return "nodeTasks.outcome.failed";
  if (CANCELLED.has(entry.status)) return "nodeTasks.outcome.cancelled";
  return null;
}

function Pill({ text, tone }: { text: string; tone: string }) {
  return (
    <span style={{ flex: "none", padding: "1px 7px", borderRadius: 999, fontSize: 11, fontWeight: 600, color: tone, background: `color-mix(in srgb, ${tone} 13%, transparent)` }}>{text}</span>
  );
}

function ClipIcon() {
  return (
    <svg width="12" height="12" viewBox="0 0 24 24" fill="none" stroke="currentColor" strokeWidth="2" strokeLinecap="round" strokeLinejoin="round" aria-hidden>
      <path d="M21 11.5l-8.6 8.6a5 5 0 01-7.1-7.1l8.6-8.6a3.3 3.3 0 014.7 4.7l-8.6 8.6a1.7 1.7 0 01-2.4-2.4l7.9-7.9" />
    </svg>
  );
}

function SessionId({ id }: { id: string }) {
  const { t } = useTranslation();
  const c = theme.colors;
  const [note, setNote] = useState<string | null>(null);
  const [whole, setWhole] = useState(false);
  useEffect(() => {
    if (!note) return;
    const timer = setTimeout(() => setNote(null), COPY_NOTE_MS);
    return () => clearTimeout(timer);
  }, [note]);
  const copy = () => {
    const clipboard = typeof navigator !== "undefined" ? navigator.clipboard : undefined;
    if (!clipboard) return setNote(t("nodeTasks.sessionCopyFailed"));
    clipboard.writeText(id).then(
      () => setNote(t("nodeTasks.sessionCopied")),
      () => setNote(t("nodeTasks.sessionCopyFailed")),
    );
  };
  return (
    <div style={{ display: "flex", alignItems: "center", gap: 8, fontSize: 12 }}>
      <span style={{ color: c.textMuted }}>{t("nodeTasks.session")}</span>
      <button
        type="button"
        data-testid="node-task-session"
        title={id}
        aria-expanded={whole}
        onClick={() => setWhole(!whole)}
        style={{ border: "none", background: "transparent", padding: 0, color: c.textSecondary, fontFamily: "ui-monospace, monospace", fontSize: 12, cursor: "pointer", wordBreak: "break-all", textAlign: "left" }}
      >
        {whole ? id : shortSessionId(id)}
      </button>
      <button type="button" onClick={copy} style={{ border: "none", background: "transparent", padding: 0, color: c.accent, font: "inherit", cursor: "pointer" }}>
        {note ?? t("nodeTasks.sessionCopy")}
      </button>
    </div>
  );
}

function Block({ title, children }: { title: string; children: React.ReactNode }) {
  const c = theme.colors;
  return (
    <div style={{ display: "flex", flexDirection: "column", gap: 4 }}>
      <span style={{ fontSize: 11, fontWeight: 600, color: c.textMuted }}>{title}</span>
      <div style={{ fontSize: 12.5, color: c.text, whiteSpace: "pre-wrap", wordBreak: "break-word", lineHeight: 1.55 }}>{children}</div>
    </div>
  );
}

export interface NodeTaskEntryViewProps {
  entry: NodeTaskEntry;
  kind: EntryKind;
  now: number;
  onLocate?: (taskId: string) => void;
}

export function NodeTaskEntryView({ entry, kind, now, onLocate }: NodeTaskEntryViewProps) {
  const { t } = useTranslation();
  const c = theme.colors;
  const [open, setOpen] = useState(false);
  const label = senderLabel(entry.from);
  const sender = "key" in label ? t(label.key) : label.text;
  const preview = entryPreview(entry.content, entry.summary, entry.from);
  const caption = taskCaption(entry.content || entry.summary);
  const openWork = kind === "running" || kind === "stale" || kind === "queue";
  const timeBase = kind === "running" || kind === "stale" ? (entry.lastActivity ?? entry.since) : entry.since;
  const when = relativeTime(timeBase, now, t);
  const outcome = kind === "recent" ? outcomeKey(entry) : null;
  const finished = kind === "recent";
  const result = finished ? taskCaption(entry.result ?? "") : null;
  const showsSession = kind === "running" || kind === "stale" || (kind === "queue" && entry.threadId !== null);
  return (
    <div data-testid="node-task-entry" data-task-id={entry.taskId} data-kind={kind} style={{ borderRadius: 10, border: `1px solid ${open ? c.border : "transparent"}`, background: open ? c.card : "transparent" }}>
      <button
        type="button"
        aria-expanded={open}
        aria-label={t("nodeTasks.entryLabel", { sender, preview })}
        onClick={() => setOpen(!open)}
        style={{ width: "100%", display: "flex", gap: 10, padding: "9px 10px", border: "none", borderRadius: 10, background: "transparent", textAlign: "left", cursor: "pointer", color: c.text, fontFamily: UI_FONT_FAMILY }}
      >
        <span aria-hidden style={{ flex: "none", width: 26, height: 26, borderRadius: 13, display: "grid", placeItems: "center", fontSize: 12, fontWeight: 600, color: c.accent, background: `color-mix(in srgb, ${c.accent} 14%, transparent)` }}>
          {[...sender][0]?.toUpperCase() ?? "?"}
        </span>
        <span style={{ flex: 1, minWidth: 0, display: "flex", flexDirection: "column", gap: 3 }}>
          <span style={{ display: "flex", alignItems: "center", gap: 6, fontSize: 12, color: c.textSecondary, minWidth: 0 }}>
            <span style={{ fontWeight: 600, color: c.text, overflow: "hidden", textOverflow: "ellipsis", whiteSpace: "nowrap" }}>{sender}</span>
            {when ? <span style={{ color: c.textMuted, whiteSpace: "nowrap" }}>{kind === "running" && entry.stageUpdatedAt ? `${when}${t("nodeTasks.updated")}` : when}</span> : null}
            {entry.repeat > 1 ? <span style={{ color: c.textMuted }}>{t("nodeTasks.repeat", { n: entry.repeat })}</span> : null}
            {entry.priority === "urgent" ? <Pill text={t("nodeTasks.urgent")} tone={c.failed} /> : null}
            {outcome ? <Pill text={t(outcome)} tone={entry.queue?.outcome ? c.accent : c.failed} /> : null}
            {caption.attachments.length ? (
              <span style={{ display: "inline-flex", alignItems: "center", gap: 2, color: c.textMuted }} aria-label={t("nodeTasks.attachments", { n: caption.attachments.length })}>
                <ClipIcon />
                {caption.attachments.length}
              </span>
            ) : null}
          </span>
          <span
            data-testid="node-task-preview"
            style={{ fontSize: 13, lineHeight: 1.45, color: c.text, display: "-webkit-box", WebkitBoxOrient: "vertical", WebkitLineClamp: openWork ? 2 : 1, overflow: "hidden", wordBreak: "break-word" }}
          >
            {preview}
          </span>
          {openWork ? (
            <span data-testid="node-task-progress" style={{ fontSize: 12, color: kind === "stale" ? c.blocked : c.textSecondary }}>
              {nodeTaskProgress(entry, now, t)}
            </span>
          ) : null}
        </span>
      </button>
      {open ? (
        <div data-testid="node-task-detail" style={{ display: "flex", flexDirection: "column", gap: 10, padding: "2px 12px 12px 46px" }}>
          {openWork ? <span style={{ fontSize: 12, color: c.textSecondary, fontVariantNumeric: "tabular-nums" }}>{nodeTaskTimeline(entry, t)}</span> : null}
          {kind === "queue" && entry.queue?.waitingAhead != null ? <span style={{ fontSize: 12, color: c.textSecondary }}>{t("nodeTasks.ahead", { n: entry.queue.waitingAhead })}</span> : null}
          {caption.text !== preview || caption.attachments.length || finished ? (
            <Block title={t("nodeTasks.content")}>
              {caption.text}
              {caption.attachments.map((name) => (
                <div key={name} style={{ color: c.textSecondary }}>
                  {t("nodeTasks.attachment", { name })}
                </div>
              ))}
            </Block>
          ) : null}
          {result ? (
            <Block title={t("nodeTasks.result")}>
              {result.text || result.attachments.length ? result.text : <span style={{ color: c.textMuted }}>{t("nodeTasks.noResult")}</span>}
              {result.attachments.map((name) => (
                <div key={name} style={{ color: c.textSecondary }}>
                  {t("nodeTasks.attachment", { name })}
                </div>
              ))}
            </Block>
          ) : null}
          {showsSession ? entry.threadId ? <SessionId id={entry.threadId} /> : <span style={{ fontSize: 12, color: c.textMuted }}>{t("nodeTasks.sessionMissing")}</span> : null}
          <div style={{ display: "flex", gap: 14, fontSize: 12 }}>
            {onLocate ? (
              <button type="button" onClick={() => onLocate(entry.taskId)} style={{ border: "none", background: "transparent", padding: 0, color: c.accent, font: "inherit", cursor: "pointer" }}>
                {t("nodeTasks.locate")}
              </button>
            ) : null}
            <button type="button" onClick={() => setOpen(false)} style={{ border: "none", background: "transparent", padding: 0, color: c.textSecondary, font: "inherit", cursor: "pointer" }}>
              {t("nodeTasks.collapse")}
            </button>
          </div>
        </div>
      ) : null}
    </div>
  );
}
