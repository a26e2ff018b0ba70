// Bringing a task named by the caller into view: it waits for the rows,
// grows the newest page while the task is older than what is loaded, and
// gives up with a notice (unless asked to stay silent) once the page is as
// large as it may get.
import { useEffect, useState } from "react";
import type { SessionState } from "../model/conversationSession";
import { nextFocusStep } from "./focus";

const NOTICE_MS = 2500;

export interface FocusTask {
  // The task the list should scroll to now, once painted.
  scrollTo: string | null;
  onFocused(): void;
  notFound: boolean;
}

interface Target {
  id: string;
  size: number;
  growing: boolean;
  end: "focused" | "missing" | "told" | null;
}

export function useFocusTask(taskId: string | undefined, silent: boolean, state: SessionState, startSize: () => number, grow: (size: number) => Promise<void>): FocusTask {
  const [forId, setForId] = useState<string | undefined>(undefined);
  const [target, setTarget] = useState<Target | null>(null);
  // A new task to focus starts over.
  if (forId !== taskId) {
    setForId(taskId);
    setTarget(taskId ? { id: taskId, size: startSize(), growing: false, end: null } : null);
  }
  const step =
    target && !target.end
      ? nextFocusStep({ loaded: state.loaded, loading: target.growing || state.loadingOlder, found: state.rows.some((r) => r.task_id === target.id), hasOlder: state.hasOlder, pageSize: target.size })
      : null;
  if (target && step?.kind === "grow") setTarget({ ...target, size: step.size, growing: true });
  if (target && step?.kind === "giveUp") setTarget({ ...target, end: silent ? "told" : "missing" });

  const growing = target?.growing ? target.size : 0;
  const id = target?.id;
  useEffect(() => {
    if (!growing) return;
    let live = true;
    void grow(growing)
      .catch(() => {})
      .finally(() => live && setTarget((t) => (t && t.id === id ? { ...t, growing: false } : t)));
    return () => {
      live = false;
    };
    // eslint-disable-next-line react-hooks/exhaustive-deps -- one read per size
  }, [growing, id]);

  const missing = target?.end === "missing";
  useEffect(() => {
    if (!missing) return;
    const timer = setTimeout(() => setTarget((t) => (t && t.end === "missing" ? { ...t, end: "told" } : t)), NOTICE_MS);
    return () => clearTimeout(timer);
  }, [missing]);

  return {
    scrollTo: step?.kind === "scroll" && target ? target.id : null,
    onFocused: () => setTarget((t) => (t ? { ...t, end: "focused" } : t)),
    notFound: missing,
  };
}
