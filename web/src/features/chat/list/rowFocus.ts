// Another part of the chat screen (a call's hang-up notice) asks the list to
// bring a task's reply row into view and mark it for a moment. The request
// goes through here because the asker does not hold the list.
import { useEffect, useRef, useState } from "react";
import { ListenerSet } from "#/platform/listenerSet";
import type { ChatRow } from "../model/chatRow";

export const ROW_FOCUS_MS = 2400;

type Asked = (taskId: string) => boolean;
const askers = new ListenerSet<[string, { found: boolean }]>();
let marked: { taskId: string; until: number } | null = null;

// Whether a mounted list holds the task's row (and now shows it).
export const focusTaskRow: Asked = (taskId) => {
  if (!taskId) return false;
  const answer = { found: false };
  askers.notify(taskId, answer);
  if (answer.found) marked = { taskId, until: Date.now() + ROW_FOCUS_MS };
  return answer.found;
};

export const isTaskRowMarked = (taskId: string | null, now: number = Date.now()): boolean => Boolean(taskId && marked && marked.taskId === taskId && now < marked.until);

// The newest row carrying the task: its reply, where the task has several
// rows (a retry, a follow-up).
export function taskRowIndex(rows: readonly ChatRow[], taskId: string): number {
  return rows.findIndex((row) => row.task_id === taskId);
}

// The list's side: the marked row's key while the mark lasts. `reveal`
// makes sure the row is painted; the scroll waits for it to be.
export function useRowFocus(rows: readonly ChatRow[], keys: readonly string[], reveal: (index: number) => void, scroller: () => HTMLElement | null): string | null {
  const [focus, setFocus] = useState<string | null>(null);
  // Read when asked, so the listener is added once per mounted list.
  const latest = useRef({ rows, keys, reveal });
  useEffect(() => {
    latest.current = { rows, keys, reveal };
  });
  useEffect(
    () =>
      askers.add((taskId, answer) => {
        const { rows, keys, reveal } = latest.current;
        const index = taskRowIndex(rows, taskId);
        if (index < 0) return;
        answer.found = true;
        reveal(index);
        setFocus(keys[index]);
      }),
    [],
  );
  useEffect(() => {
    if (!focus) return;
    const el = scroller()?.querySelector<HTMLElement>(`[data-testid="chat-row"][data-key="${CSS.escape(focus)}"]`);
    el?.scrollIntoView({ block: "center" });
    const timer = setTimeout(() => setFocus(null), ROW_FOCUS_MS);
    return () => clearTimeout(timer);
  }, [focus, scroller]);
  return focus;
}
