import type { MessageRow } from "#/hub/messages";
import type { OutboxEntry } from "../outbox/entry";
import type { Outbox } from "../outbox/outbox";
import { confirmedOutboxIds } from "../outbox/reconcile";
import { CHAT_PAGE, type ChatRow } from "./chatRow";
import type { ConversationStore } from "./conversationStore";
import { supersededLocalIds, type EchoContext } from "./echo";
import { loadChatSources } from "./loadSources";
import { localRowsForAlias, settleLocalMarks } from "./localRows";
import {
  mergeChatSource,
  mergeConversationSides,
  mergeMessagesNewestFirst,
  mergeNewestPage,
  mergeOlderPage,
  newestPageParams,
  olderPageHasMore,
  olderPageParams,
  sameChatMessages,
  type ChatSource,
  type PageParams,
} from "./merge";
import { proactiveItemsForAgent } from "./proactive";
import type { Timers } from "../outbox/reconcile";

export interface SessionDeps {
  key: string;
  alias: string;
  userName: () => string;
  fetchPage(params: PageParams): Promise<ChatRow[]>;
  fetchOutgoing(limit: number): Promise<ChatRow[]>;
  fetchInbox(): Promise<MessageRow[]>;
  outbox: Outbox;
  store: ConversationStore;
  history: { recall(key: string): Promise<ChatRow[] | null>; remember(key: string, rows: ChatRow[]): void };
  echo: () => Omit<EchoContext, "alias">;
  // A send running in another window (its send lock is held).
  runningElsewhere?: (id: string) => boolean;
  foreground: () => boolean;
  onChange(state: SessionState): void;
  timers?: Timers;
}

export interface SessionState {
  rows: ChatRow[];
  loaded: boolean;
  fullyLoaded: boolean;
  hasOlder: boolean;
  loadingOlder: boolean;
}

// One open conversation: the rows shown, how they came from the two Hub
// sources and the outbox, and the page size later rounds refresh.
export function createConversationSession(deps: SessionDeps) {
  let pageSize = CHAT_PAGE;
  let pageRows: ChatRow[] = [];
  let outgoing: ChatRow[] | null = null;
  let closed = false;
  const answered = { tasks: false, proactive: false };
  let state: SessionState = { rows: [], loaded: false, fullyLoaded: false, hasOlder: true, loadingOlder: false };

  const inFlight = (id: string) => deps.outbox.isSendInFlight(id) || (deps.runningElsewhere?.(id) ?? false);
  const echoCtx = (): EchoContext => ({ ...deps.echo(), alias: deps.alias });
  const entries = (): OutboxEntry[] => deps.outbox.forAlias(deps.alias);
  const localRows = () => localRowsForAlias(entries(), (id) => deps.outbox.liveImages(id));

  function publish(next: Partial<SessionState>): void {
    if (closed) return;
    const merged = { ...state, ...next };
    const rowsSame = sameChatMessages(state.rows, merged.rows);
    if (rowsSame) merged.rows = state.rows;
    const same = rowsSame && (Object.keys(next) as Array<keyof SessionState>).every((k) => k === "rows" || state[k] === merged[k]);
    state = merged;
    if (!same) deps.onChange(state);
  }

  // The rows a source brought, joined with what is shown.
  function paint(incoming: ChatRow[], source: ChatSource | "local"): void {
    const gone = supersededLocalIds(state.rows, incoming, echoCtx(), inFlight);
    const known = new Set(entries().map((e) => e.id));
    const kept = state.rows.filter((r) => !r._localId || (!gone.has(r._localId) && known.has(r._localId)));
    const local = localRows().filter((r) => !gone.has(r._localId as string));
    const base = mergeMessagesNewestFirst(local, kept);
    const joined = source === "local" ? base : mergeChatSource(base, incoming, source);
    const rows = settleLocalMarks(joined, (id) => deps.outbox.entry(id));
    // Local rows alone are not a load: until a cache or the Hub painted, the
    // caches are left alone (an empty write would drop the history file's
    // rows) and the history file and the stalled-load retry still wait.
    const loaded = state.loaded || source !== "local";
    if (loaded) {
      deps.store.put(deps.key, rows);
      deps.history.remember(
        deps.key,
        rows.filter((r) => !r._localId),
      );
    }
    publish({ rows, loaded, fullyLoaded: answered.tasks && answered.proactive });
  }

  function confirmFrom(rows: ChatRow[]): void {
    for (const id of confirmedOutboxIds(entries(), rows, echoCtx(), inFlight)) deps.outbox.remove(id);
  }

  async function loadRound(n = pageSize): Promise<void> {
    const params = newestPageParams(deps.alias, n);
    let painted = false;
    await loadChatSources(
      () => deps.fetchPage(params),
      () => deps.fetchInbox(),
      {
        tasks: (page) => {
          if (closed) return;
          answered.tasks = true;
          pageRows = mergeNewestPage(pageRows, page, params.limit);
          if (page.length < params.limit) publish({ hasOlder: false });
          confirmFrom(page);
          paint(outgoing ? mergeConversationSides(pageRows, outgoing, Math.max(pageRows.length, pageSize)) : pageRows, "tasks");
          painted = true;
        },
        proactive: (messages) => {
          if (closed) return;
          answered.proactive = true;
          paint(proactiveItemsForAgent(messages, deps.alias, deps.userName()), "proactive");
        },
      },
      deps.timers,
    );
    if (!painted || closed || !deps.foreground()) return;
    try {
      const theirs = (await deps.fetchOutgoing(params.limit)).filter((r) => r.from_name === deps.alias);
      outgoing = mergeNewestPage(outgoing ?? [], theirs, params.limit);
      if (!closed) paint(mergeConversationSides(pageRows, outgoing, Math.max(pageRows.length, pageSize)), "tasks");
    } catch {
      // The agent's own sends are extra; the conversation stands without them.
    }
  }

  return {
    // Opening: cached rows first (memory, else the history file), then the
    // Hub. Pending entries nobody is sending any more are failed first.
    async open(orphaned: string[] = []): Promise<void> {
      for (const id of orphaned) deps.outbox.markFailed(id);
      const cached = deps.store.open(deps.key);
      if (cached) {
        answered.tasks = answered.proactive = true;
        publish({ rows: mergeMessagesNewestFirst(localRows(), cached.messages.filter((r) => !r._localId)), loaded: true, fullyLoaded: true });
        return;
      }
      publish({ rows: localRows() });
      const recalled = await deps.history.recall(deps.key).catch(() => null);
      if (closed || !recalled || deps.store.peek(deps.key) || state.loaded) return;
      publish({ rows: mergeMessagesNewestFirst(localRows(), recalled), loaded: true });
    },
    loadRound,
    async loadOlder(): Promise<void> {
      if (state.loadingOlder || !state.hasOlder || !state.loaded) return;
      const params = olderPageParams(deps.alias, pageRows);
      if (!params) return publish({ hasOlder: false });
      publish({ loadingOlder: true });
      try {
        const page = await deps.fetchPage(params);
        if (closed) return;
        const merged = mergeOlderPage(pageRows, page);
        pageRows = merged.rows;
        pageSize = Math.max(pageSize, Math.min(200, pageRows.length));
        paint(pageRows, "tasks");
        publish({ hasOlder: olderPageHasMore(page.length, merged.added), loadingOlder: false });
      } catch {
        publish({ loadingOlder: false });
      }
    },
    // The outbox changed (a send, a failure, another window).
    outboxChanged(): void {
      paint([], "local");
    },
    pageSize: () => pageSize,
    state: () => state,
    close(): void {
      closed = true;
    },
  };
}

export type ConversationSession = ReturnType<typeof createConversationSession>;
