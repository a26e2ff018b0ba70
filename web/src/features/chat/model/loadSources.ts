import { withDeadlineLabel, globalTimers, type Timers } from "../outbox/reconcile";

export const LOAD_HARD_DEADLINE_MS = 15_000;

export interface SourceResult<T> {
  ok: boolean;
  value?: T;
}

// Both sources of a conversation at once, each under its own hard bound; a
// source that fails or stalls only reports false, the other still paints.
export async function loadChatSources<A, B>(
  tasks: () => Promise<A>,
  proactive: () => Promise<B>,
  paint: { tasks(value: A): void; proactive(value: B): void },
  timers: Timers = globalTimers,
): Promise<{ tasks: boolean; proactive: boolean }> {
  const one = async <T>(work: () => Promise<T>, label: string, apply: (v: T) => void): Promise<boolean> => {
    try {
      apply(await withDeadlineLabel(work(), LOAD_HARD_DEADLINE_MS, label, timers));
      return true;
    } catch {
      return false;
    }
  };
  const [t, p] = await Promise.all([one(tasks, "chat tasks", paint.tasks), one(proactive, "chat user messages", paint.proactive)]);
  return { tasks: t, proactive: p };
}
