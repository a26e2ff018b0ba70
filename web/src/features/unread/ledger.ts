// The local ledger: messages that arrived while their conversation was not
// being read. A pure reducer; the store replaces the ledger whole.

export interface UnreadLedger {
  readonly counts: Readonly<Record<string, number>>;
  readonly open: string | null;
  readonly renderedToLatest: boolean;
  readonly foreground: boolean;
}

export type UnreadEvent =
  | { type: "message_arrived"; agent: string }
  | { type: "conversation_opened"; agent: string }
  | { type: "rendered_to_latest"; agent: string }
  | { type: "conversation_left" }
  | { type: "foreground_changed"; foreground: boolean }
  | { type: "marked_read"; agent: string };

export const EMPTY_LEDGER: UnreadLedger = { counts: {}, open: null, renderedToLatest: false, foreground: true };

function without(counts: Readonly<Record<string, number>>, agent: string): Readonly<Record<string, number>> {
  if (!Object.hasOwn(counts, agent)) return counts;
  const next = { ...counts };
  delete next[agent];
  return next;
}

export function reduceUnread(ledger: UnreadLedger, event: UnreadEvent): UnreadLedger {
  switch (event.type) {
    case "message_arrived": {
      const beingRead = ledger.open === event.agent && ledger.renderedToLatest && ledger.foreground;
      if (beingRead) return ledger;
      const before = Object.hasOwn(ledger.counts, event.agent) ? ledger.counts[event.agent] : 0;
      return { ...ledger, counts: { ...ledger.counts, [event.agent]: before + 1 } };
    }
    case "conversation_opened":
      return { ...ledger, open: event.agent, renderedToLatest: false };
    case "rendered_to_latest":
      if (ledger.open !== event.agent) return ledger;
      return { ...ledger, renderedToLatest: true, counts: without(ledger.counts, event.agent) };
    case "conversation_left":
      return { ...ledger, open: null, renderedToLatest: false };
    case "foreground_changed":
      return ledger.foreground === event.foreground ? ledger : { ...ledger, foreground: event.foreground };
    case "marked_read": {
      const counts = without(ledger.counts, event.agent);
      return counts === ledger.counts ? ledger : { ...ledger, counts };
    }
  }
}
