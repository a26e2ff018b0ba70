// The tasks tool in an agent conversation's side rail: "派给它的" (the
// tasks sent to the agent, shown by the node task panel given as
// `dispatched`) and "项管", the board's tasks of this agent. Rows come
// first from memory, the board store or the remembered snapshot, then from
// the Hub's summary list, read at once and every minute while shown.
import { useMemo, useState, type ReactNode } from "react";
import { screenCaches } from "#/hub/caches/screenCaches";
import { registerClearMemoryCacheHook } from "#/hub/caches/hooks";
import type { HubConfig } from "#/hub/config";
import { usePoll } from "#/hub/poll/usePoll";
import { listRequirementsFull } from "#/hub/requirements/client";
import { readRequirementRows, type Task } from "#/hub/requirements/rows";
import { dueInfo } from "#/hub/requirements/values/due";
import { priorityCode } from "#/hub/requirements/values/priority";
import { shortTaskId } from "#/hub/requirements/values/shortId";
import { theme } from "#/platform/appearance/theme";
import { openTaskWindow } from "#/platform/windows/taskWindow";
import { UI_FONT_FAMILY } from "#/theme/fonts";
import { taskBoard, taskScopeKey } from "../store/boardStore";
import { COLUMN_TEXT, taskText } from "../texts";
import { toneColor } from "../board/Card";
import { columnColor } from "../board/Column";
import { defaultRailTab, requirementsForAgent } from "./agentTasks";

export const RAIL_REFRESH_MS = 60000;
const MEMORY_KEYS = 4;

// The last rows per account and network, most recently used last.
const memory = new Map<string, Task[]>();
registerClearMemoryCacheHook(() => memory.clear());

function remember(key: string, rows: Task[]) {
  memory.delete(key);
  memory.set(key, rows);
  while (memory.size > MEMORY_KEYS) memory.delete(memory.keys().next().value!);
}

const memoryKey = (cfg: HubConfig) => [cfg.serverUrl, cfg.profileId ?? "", cfg.networkId ?? ""].join("|");

function initialRows(cfg: HubConfig): Task[] | null {
  const held = memory.get(memoryKey(cfg));
  if (held) return held;
  const board = taskBoard.get();
  if (board.scope === taskScopeKey(cfg) && board.items.length) return board.items;
  return null;
}

async function openRailTask(cfg: HubConfig, task: Task, inPlace?: (taskId: string, networkId: string | undefined) => void): Promise<void> {
  const opened = await openTaskWindow({ taskId: task.id, serverUrl: cfg.serverUrl, title: task.name, at: Date.now(), profileId: cfg.profileId, networkId: cfg.networkId });
  if (!opened) inPlace?.(task.id, cfg.networkId);
}

export interface AgentTaskPanelProps {
  cfg: HubConfig;
  alias: string;
  nodeId: string | null;
  dispatched?: ReactNode;
  // When no task window could be opened: the conversation opens it in place.
  onOpenInPlace?(taskId: string, networkId: string | undefined): void;
}

export function AgentTaskPanel({ cfg, alias, nodeId, dispatched, onOpenInPlace }: AgentTaskPanelProps) {
  const c = theme.colors;
  const [rows, setRows] = useState<Task[] | null>(() => initialRows(cfg));
  const [error, setError] = useState<string | null>(null);
  const [capabilities, setCapabilities] = useState<string[]>(() => taskBoard.get().capabilities);
  const [picked, setPicked] = useState<"board" | "dispatched" | null>(null);

  usePoll(
    async (first: boolean) => {
      if (first && !rows && cfg.profileId) {
        const snap = await screenCaches.recallBoard(cfg.profileId, cfg.networkId ?? "").catch(() => null);
        if (snap?.items.length) setRows((old) => old ?? readRequirementRows(snap.items));
      }
      try {
        const list = await listRequirementsFull(cfg, true);
        remember(memoryKey(cfg), list.rows);
        setRows(list.rows);
        setCapabilities(list.capabilities);
        setError(null);
      } catch (e) {
        setError(e instanceof Error ? e.message : String(e));
        throw e;
      }
    },
    RAIL_REFRESH_MS,
    [cfg.serverUrl, cfg.token, cfg.networkId, cfg.profileId],
  );

  const groups = useMemo(() => requirementsForAgent(rows ?? [], alias, nodeId), [rows, alias, nodeId]);
  const tab = picked ?? defaultRailTab(groups.open);
  const now = new Date();

  const open = (task: Task) => openRailTask(cfg, task, onOpenInPlace);

  const tabButton = (id: "board" | "dispatched", label: string) => (
    <button
      type="button"
      role="tab"
      aria-selected={tab === id}
      data-testid={`agent-tasks-tab-${id}`}
      onClick={() => setPicked(id)}
      style={{
        flex: 1,
        padding: "6px 8px",
        border: "none",
        borderBottom: `2px solid ${tab === id ? c.accent : "transparent"}`,
        background: "transparent",
        color: tab === id ? c.text : c.textSecondary,
        fontFamily: UI_FONT_FAMILY,
        fontSize: 12,
        fontWeight: tab === id ? 600 : 400,
        cursor: "pointer",
      }}
    >
      {label}
    </button>
  );

  let body: ReactNode;
  if (tab === "dispatched") body = dispatched ?? null;
  else if (!rows && error) body = <div style={{ padding: 12, fontSize: 12, color: c.failed }}>{taskText("项管表读取失败：") + [...error].slice(0, 120).join("")}</div>;
  else if (!rows) body = <div style={{ padding: 12, fontSize: 12, color: c.textMuted }}>{taskText("正在读取项管表…")}</div>;
  else if (!groups.doing.length && !groups.pool.length && !groups.done.length)
    body = <div style={{ padding: 12, fontSize: 12, color: c.textMuted }}>{taskText("项管表里还没有分给 {alias} 的任务。", { alias })}</div>;
  else {
    const sections = [
      { key: "doing", label: taskText(COLUMN_TEXT.doing), tasks: groups.doing, color: columnColor("doing") },
      { key: "pool", label: taskText(COLUMN_TEXT.pool), tasks: groups.pool, color: columnColor("pool") },
      { key: "done", label: taskText("最近完成"), tasks: groups.done, color: columnColor("done") },
    ].filter((s) => s.tasks.length);
    body = sections.map((s) => (
      <section key={s.key} data-testid={`agent-tasks-${s.key}`} style={{ padding: "8px 10px" }}>
        <header style={{ display: "flex", alignItems: "center", gap: 6, fontSize: 12, color: c.textSecondary, marginBottom: 6 }}>
          <span aria-hidden style={{ width: 7, height: 7, borderRadius: 4, background: s.color }} />
          {s.label}
          <span style={{ color: c.textMuted }}>{s.tasks.length}</span>
        </header>
        {s.tasks.map((task) => {
          const due = dueInfo(task.due, now, task.archived === true || (task.column !== "pool" && task.column !== "doing"));
          return (
            <button
              key={task.id}
              type="button"
              data-testid="agent-task-card"
              aria-label={taskText("打开任务：{v0}", { v0: task.name })}
              onClick={() => void open(task)}
              style={{ display: "block", width: "100%", textAlign: "left", marginBottom: 6, padding: "8px 10px", borderRadius: 9, border: `1px solid ${c.border}`, background: c.card, color: c.text, fontFamily: UI_FONT_FAMILY, cursor: "pointer" }}
            >
              <span style={{ display: "-webkit-box", WebkitLineClamp: 2, WebkitBoxOrient: "vertical", overflow: "hidden", fontSize: 13, lineHeight: "18px" }}>{task.name}</span>
              <span style={{ display: "flex", flexWrap: "wrap", gap: 6, marginTop: 4, fontSize: 11, color: c.textSecondary }}>
                <span>{priorityCode(task.priority)}</span>
                {due.label ? <span style={{ color: toneColor(due.tone) }}>{taskText(due.label)}</span> : null}
                {task.children && task.children.total > 0 ? <span>{`${task.children.done}/${task.children.total}`}</span> : null}
                <span>{shortTaskId(task, capabilities)}</span>
                {(task.tags ?? []).slice(0, 3).map((tag) => (
                  <span key={tag}>{tag}</span>
                ))}
              </span>
            </button>
          );
        })}
      </section>
    ));
  }

  return (
    <div data-testid="agent-task-panel" style={{ display: "flex", flexDirection: "column", minHeight: 0, fontFamily: UI_FONT_FAMILY }}>
      <div role="tablist" style={{ display: "flex", borderBottom: `1px solid ${c.border}` }}>
        {tabButton("dispatched", taskText("派给它的"))}
        {tabButton("board", `${taskText("项管")} ${groups.open}`)}
      </div>
      <div style={{ overflowY: "auto", minHeight: 0 }}>{body}</div>
    </div>
  );
}
