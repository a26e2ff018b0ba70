import type { ChatRow } from "../model/chatRow";
import { matchFetchedEchoes, type EchoContext, type LocalSend } from "../model/echo";
import type { OutboxEntry } from "./entry";
import type { Outbox } from "./outbox";

export const RECONCILE_DEADLINE_MS = 20_000;

const asLocalSend = (e: OutboxEntry, inFlight: (id: string) => boolean): LocalSend => ({
  id: e.id,
  content: e.content,
  createdAt: e.createdAt,
  inFlight: inFlight(e.id),
});

// The entries of one alias that fetched rows confirm.
export function confirmedOutboxIds(entries: OutboxEntry[], fetched: ChatRow[], ctx: EchoContext, inFlight: (id: string) => boolean): Set<string> {
  return matchFetchedEchoes(
    entries.filter((e) => e.alias === ctx.alias).map((e) => asLocalSend(e, inFlight)),
    fetched,
    ctx,
  );
}

export interface Timers {
  setTimeout(fn: () => void, ms: number): unknown;
  clearTimeout(handle: unknown): void;
}

export const globalTimers: Timers = {
  setTimeout: (fn, ms) => setTimeout(fn, ms),
  clearTimeout: (h) => clearTimeout(h as ReturnType<typeof setTimeout>),
};

// Fails with the label when the work takes longer than the bound; the timer
// is cleared either way.
export function withDeadlineLabel<T>(work: Promise<T>, ms: number, label: string, timers: Timers = globalTimers): Promise<T> {
  let handle: unknown;
  const bound = new Promise<never>((_, reject) => {
    handle = timers.setTimeout(() => reject(new Error(label + " exceeded " + ms / 1000 + "s")), ms);
  });
  return Promise.race([work, bound]).finally(() => timers.clearTimeout(handle));
}

export interface ReconcileOptions {
  outbox: Outbox;
  alias: string;
  fetchNewest: () => Promise<ChatRow[]>;
  echo: Omit<EchoContext, "alias">;
  // Running anywhere (this window or another one holding its send lock).
  inFlight?: (id: string) => boolean;
  timers?: Timers;
}

// Asks the Hub whether messages arrived: removes the entries its newest page
// confirms. null when the Hub could not be asked (the failure then shows).
export async function reconcileOutboxForSend(options: ReconcileOptions): Promise<string[] | null> {
  let rows: ChatRow[];
  try {
    rows = await withDeadlineLabel(options.fetchNewest(), RECONCILE_DEADLINE_MS, "reconcile", options.timers);
  } catch {
    return null;
  }
  const inFlight = options.inFlight ?? ((id: string) => options.outbox.isSendInFlight(id));
  const ids = confirmedOutboxIds(options.outbox.forAlias(options.alias), rows, { ...options.echo, alias: options.alias }, inFlight);
  for (const id of ids) options.outbox.remove(id);
  return [...ids];
}
