// The user's own tasks to this agent, folded under the header: counts while
// closed, the entries with their progress lines while open. The user's last
// 100 tasks are read when it first opens and again after 30 s.
import { useEffect, useRef, useState } from "react";
import type { HubConfig } from "#/hub/config";
import { fetchTasks } from "#/hub/tasks";
import { useTranslation } from "#/i18n/translate";
import { theme } from "#/platform/appearance/theme";
import { shortSessionId } from "#/features/nodeTasks/group";
import type { ChatRow } from "../model/chatRow";
import { MY_TASKS_LIMIT, MY_TASKS_REFRESH_MS, myTasks, myTasksShown, taskUpdate, type MyTaskEntry } from "./myTasks";
import "./texts";

export interface MyTasksPanelProps {
  cfg: HubConfig;
  alias: string;
  network: string;
  rows: ChatRow[];
}

const clockText = (ms: number) => {
  const d = new Date(ms);
  return `${String(d.getHours()).padStart(2, "0")}:${String(d.getMinutes()).padStart(2, "0")}`;
};
const COUNTED = ["running", "waiting", "queued", "held", "stale"] as const;

export function MyTasksPanel({ cfg, alias, network, rows }: MyTasksPanelProps) {
  const { t } = useTranslation();
  const c = theme.colors;
  const user = cfg.username ?? "";
  const [open, setOpen] = useState(false);
  const [fetched, setFetched] = useState<ChatRow[]>([]);
  const [load, setLoad] = useState<"idle" | "loading" | "partial" | "ok">("idle");
  const [now, setNow] = useState(() => Date.now());
  const lastFetch = useRef(0);

  async function refresh() {
    lastFetch.current = Date.now();
    setLoad("loading");
    try {
      const body = await fetchTasks(cfg, { from_name: user, to_name: alias, limit: MY_TASKS_LIMIT, skipStats: true });
      setFetched(Array.isArray(body.tasks) ? (body.tasks as ChatRow[]) : []);
      setLoad("ok");
    } catch {
      setLoad("partial");
    }
  }

  useEffect(() => {
    if (!open) return;
    if (lastFetch.current === 0 || Date.now() - lastFetch.current > MY_TASKS_REFRESH_MS) void refresh();
    const timer = setInterval(() => setNow(Date.now()), MY_TASKS_REFRESH_MS);
    return () => clearInterval(timer);
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [open]);

  if (!myTasksShown(user)) return null;
  const entries = myTasks(rows, fetched, { currentUsername: user, network, alias }, now);
  const counts = COUNTED.map((state) => [state, entries.filter((e) => e.state === state).length] as const).filter(([, n]) => n > 0);
  const header =
    load === "partial" ? t("chat.myTasks.partial") : counts.length ? counts.map(([s, n]) => t("chat.myTasks." + s) + " " + n).join("  ·  ") : load === "loading" ? t("chat.myTasks.loading") : t("chat.myTasks.idle");
  return (
    <div data-testid="chat-my-tasks" data-open={open ? "1" : "0"} style={{ borderBottom: `1px solid ${c.border}`, fontSize: 12.5, color: c.text }}>
      <button
        type="button"
        data-testid="chat-my-tasks-toggle"
        aria-expanded={open}
        onClick={() => setOpen((v) => !v)}
        style={{ width: "100%", display: "flex", alignItems: "center", gap: 8, padding: "7px 16px", border: "none", background: "transparent", color: c.text, font: "inherit", cursor: "pointer", textAlign: "left" }}
      >
        <span style={{ fontWeight: 600 }}>{t("chat.myTasks.label")}</span>
        <span data-testid="chat-my-tasks-header" style={{ color: load === "partial" ? c.failed : c.textSecondary }}>
          {header}
        </span>
        <span aria-hidden style={{ marginLeft: "auto", color: c.textMuted, transform: open ? "rotate(180deg)" : undefined }}>
          ▾
        </span>
      </button>
      {open ? (
        <div style={{ display: "flex", flexDirection: "column", gap: 6, padding: "0 16px 10px" }}>
          {load === "partial" ? (
            <button type="button" data-testid="chat-my-tasks-retry" onClick={() => void refresh()} style={{ alignSelf: "flex-start", border: "none", background: "transparent", color: c.accent, font: "inherit", padding: 0, cursor: "pointer" }}>
              {t("chat.myTasks.retry")}
            </button>
          ) : null}
          {entries.length === 0 ? <div style={{ color: c.textMuted }}>{t("chat.myTasks.empty")}</div> : null}
          {entries.map((entry) => (
            <MyTaskItem key={entry.row.task_id} entry={entry} now={now} />
          ))}
        </div>
      ) : null}
    </div>
  );
}

function MyTaskItem({ entry, now }: { entry: MyTaskEntry; now: number }) {
  const { t } = useTranslation();
  const c = theme.colors;
  const update = taskUpdate(entry, now, clockText);
  const locate = () => {
    const el = document.querySelector(`[data-testid="chat-row"][data-task-id="${CSS.escape(entry.row.task_id ?? "")}"]`);
    if (!(el instanceof HTMLElement)) return;
    el.scrollIntoView({ block: "center" });
    el.dataset.findHit = "1";
    setTimeout(() => delete el.dataset.findHit, LOCATE_HIGHLIGHT_MS);
  };
  const colour = entry.state === "running" ? c.running : entry.state === "failed" || entry.state === "stale" ? c.failed : entry.state === "held" || entry.state === "queued" ? c.blocked : c.textMuted;
  return (
    <div data-testid="chat-my-task" data-state={entry.state} style={{ display: "flex", flexDirection: "column", gap: 2, padding: "6px 8px", borderRadius: 8, background: `color-mix(in srgb, ${c.text} 3%, transparent)` }}>
      <div style={{ display: "flex", alignItems: "center", gap: 8, minWidth: 0 }}>
        <span style={{ flex: "none", fontSize: 11, fontWeight: 600, color: colour }}>{t("chat.myTasks." + entry.state)}</span>
        <span style={{ minWidth: 0, overflow: "hidden", textOverflow: "ellipsis", whiteSpace: "nowrap" }}>{entry.row.content?.trim() || t("chat.myTasks.untitled")}</span>
        <button type="button" data-testid="chat-my-task-locate" onClick={locate} style={{ marginLeft: "auto", flex: "none", border: "none", background: "transparent", color: c.accent, font: "inherit", fontSize: 12, padding: 0, cursor: "pointer" }}>
          {t("chat.myTasks.locate")}
        </button>
      </div>
      <div style={{ color: update.review ? c.failed : c.textSecondary, fontSize: 12 }}>
        {t(update.now.key, update.now.params)}
        {update.next ? " · " + t(update.next.key, update.next.params) : ""}
      </div>
      <SessionLine id={sessionIdOf(entry.row)} />
    </div>
  );
}

const LOCATE_HIGHLIGHT_MS = 1600;
const COPY_NOTE_MS = 1800;
const SESSION_ID = /^[A-Za-z0-9_.:-]{1,256}$/;

// The runtime's session (thread) the task ran in, once the node reported one.
const sessionIdOf = (row: ChatRow): string | null => {
  const id = typeof row.thread_id === "string" ? row.thread_id.trim() : "";
  return SESSION_ID.test(id) ? id : null;
};

function SessionLine({ id }: { id: string | null }) {
  const { t } = useTranslation();
  const c = theme.colors;
  const [note, setNote] = useState<string | null>(null);
  useEffect(() => {
    if (!note) return;
    const timer = setTimeout(() => setNote(null), COPY_NOTE_MS);
    return () => clearTimeout(timer);
  }, [note]);
  if (!id) return <div data-testid="chat-my-task-session" style={{ color: c.textMuted, fontSize: 11.5 }}>{t("chat.myTasks.noSession")}</div>;
  const copy = () => {
    const clipboard = typeof navigator !== "undefined" ? navigator.clipboard : undefined;
    if (!clipboard) return setNote(t("chat.myTasks.failedCopy"));
    clipboard.writeText(id).then(
      () => setNote(t("chat.myTasks.copied")),
      () => setNote(t("chat.myTasks.failedCopy")),
    );
  };
  return (
    <div data-testid="chat-my-task-session" style={{ display: "flex", alignItems: "center", gap: 6, fontSize: 11.5, color: c.textMuted }}>
      <span>{t("chat.myTasks.session")}</span>
      <span title={id} style={{ fontFamily: "ui-monospace, monospace", color: c.textSecondary }}>
        {shortSessionId(id)}
      </span>
      <button type="button" data-testid="chat-my-task-copy" onClick={copy} style={{ border: "none", background: "transparent", padding: 0, color: c.accent, font: "inherit", cursor: "pointer" }}>
        {note ?? t("chat.myTasks.copy")}
      </button>
    </div>
  );
}
