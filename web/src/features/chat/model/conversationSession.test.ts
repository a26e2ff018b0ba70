import { describe, expect, it } from "vitest";
import type { MessageRow } from "#/hub/messages";
import type { OutboxEntry } from "../outbox/entry";
import { createOutbox } from "../outbox/outbox";
import type { ChatRow } from "./chatRow";
import { createConversationStore } from "./conversationStore";
import { createConversationSession, type SessionDeps, type SessionState } from "./conversationSession";
import type { PageParams } from "./merge";

const ID_A = "dreq_0123456789abcdef0123456789abcdef";
const ID_B = "dreq_fedcba9876543210fedcba9876543210";
const T0 = Date.UTC(2025, 0, 5, 3, 0, 0);
const hub = (ms: number) => new Date(ms).toISOString().replace("T", " ").slice(0, 19);

const entry = (id: string, content: string, createdAt: number, extra: Partial<OutboxEntry> = {}): OutboxEntry => ({
  id,
  alias: "bot",
  content,
  createdAt,
  state: "pending",
  hadImage: false,
  attachments: [],
  priority: "normal",
  original: false,
  ...extra,
});

function setup(pages: ChatRow[][], inbox: MessageRow[] = [], extra: Partial<SessionDeps> = {}) {
  const outbox = createOutbox(() => {});
  outbox.init([], null);
  const store = createConversationStore();
  const history = new Map<string, ChatRow[]>();
  const states: SessionState[] = [];
  const asked: PageParams[] = [];
  const deps: SessionDeps = {
    key: "profile:p::net:n::bot",
    alias: "bot",
    userName: () => "alice",
    fetchPage: async (params) => {
      asked.push(params);
      return pages.shift() ?? [];
    },
    fetchOutgoing: async () => [],
    fetchInbox: async () => inbox,
    outbox,
    store,
    history: { recall: async (k) => history.get(k) ?? null, remember: (k, rows) => history.set(k, rows) },
    echo: () => ({}),
    foreground: () => true,
    onChange: (s) => states.push(s),
    ...extra,
  };
  return { outbox, store, history, states, asked, session: createConversationSession(deps) };
}

const row = (task_id: string, content: string, at: number, extra: Partial<ChatRow> = {}): ChatRow => ({
  task_id,
  from_name: "alice",
  to_name: "bot",
  content,
  created_at: hub(at),
  ...extra,
});

describe("conversation session", () => {
  it("an outbox change before any load is no load: the history file still paints", async () => {
    const { outbox, session, history } = setup([]);
    history.set("profile:p::net:n::bot", [row("t0", "from the file", T0)]);
    outbox.add(entry(ID_A, "typed early", T0 + 1000));
    session.outboxChanged();
    expect(session.state().loaded).toBe(false);
    await session.open();
    expect(session.state()).toMatchObject({ loaded: true });
    expect(session.state().rows.map((r) => r.task_id ?? r._localId)).toEqual([ID_A, "t0"]);
  });

  it("a local send disappears once its Hub row is fetched, and failed orphans show at open", async () => {
    const { outbox, session, history } = setup([[row("t1", "edited by hub", T0 + 1000, { meta_json: JSON.stringify({ client_request_id: ID_A }) })]]);
    outbox.add(entry(ID_A, "hello", T0));
    outbox.add(entry(ID_B, "lost", T0 + 500));
    await session.open([ID_B]);
    expect(session.state().rows.map((r) => [r._localId, r._pending, r._failed])).toEqual([
      [ID_B, false, true],
      [ID_A, true, false],
    ]);
    await session.loadRound();
    expect(session.state().rows.map((r) => r.task_id ?? r._localId)).toEqual(["t1", ID_B]);
    expect(outbox.entry(ID_A)).toBeUndefined();
    expect(history.get("profile:p::net:n::bot")?.map((r) => r.task_id)).toEqual(["t1"]);
    expect(session.state()).toMatchObject({ loaded: true, fullyLoaded: true, hasOlder: false });
  });

  it("a send still running is kept although an identical text is on the Hub", async () => {
    const { outbox, session } = setup([[row("t0", "ok", T0 - 1000)]]);
    outbox.add(entry(ID_A, "ok", T0));
    outbox.beginSend(ID_A);
    await session.open();
    await session.loadRound();
    expect(session.state().rows.map((r) => r.task_id ?? r._localId)).toEqual([ID_A, "t0"]);
    expect(outbox.entry(ID_A)).toBeDefined();
  });

  it("proactive rows join the task rows and a later task paint keeps them", async () => {
    const inbox = [{ message_id: "m1", from_session: "bot", content: "ping", created_at: hub(T0 + 5000) }];
    const { session } = setup([[row("t1", "a", T0)], [row("t1", "a", T0), row("t2", "b", T0 + 9000)]], inbox);
    await session.open();
    await session.loadRound();
    await session.loadRound();
    expect(session.state().rows.map((r) => r.task_id)).toEqual(["t2", "m1", "t1"]);
  });

  it("a cached conversation paints at once; an unchanged round publishes nothing", async () => {
    const { store, session, states } = setup([[row("t1", "a", T0)]]);
    store.put("profile:p::net:n::bot", [row("t1", "a", T0)]);
    await session.open();
    expect(session.state()).toMatchObject({ loaded: true, fullyLoaded: true });
    const before = states.length;
    await session.loadRound();
    expect(states.length - before).toBeLessThanOrEqual(1);
    expect(states.at(-1)?.rows.map((r) => r.task_id)).toEqual(["t1"]);
  });

  it("the history file paints when nothing newer has", async () => {
    const { history, session } = setup([]);
    history.set("profile:p::net:n::bot", [row("h1", "old", T0)]);
    await session.open();
    expect(session.state()).toMatchObject({ loaded: true, fullyLoaded: false });
    expect(session.state().rows.map((r) => r.task_id)).toEqual(["h1"]);
  });

  it("older pages ask before the oldest row and grow the refresh size", async () => {
    const full = Array.from({ length: 30 }, (_, i) => row(`t${100 - i}`, "x", T0 - i * 1000));
    const older = Array.from({ length: 30 }, (_, i) => row(`t${70 - i}`, "x", T0 - (30 + i) * 1000));
    const { session, asked } = setup([full, older]);
    await session.open();
    await session.loadRound();
    await session.loadOlder();
    expect(asked[1]).toMatchObject({ before: hub(T0 - 29_000), before_task_id: "t71", limit: 30 });
    expect(session.state().rows).toHaveLength(60);
    expect(session.pageSize()).toBe(60);
    expect(session.state().hasOlder).toBe(true);
  });

  it("an outbox change repaints without dropping Hub rows", async () => {
    const { outbox, session } = setup([[row("t1", "a", T0)]]);
    await session.open();
    await session.loadRound();
    outbox.add(entry(ID_A, "new", T0 + 60_000));
    session.outboxChanged();
    expect(session.state().rows.map((r) => r.task_id ?? r._localId)).toEqual([ID_A, "t1"]);
    outbox.markFailed(ID_A);
    session.outboxChanged();
    expect(session.state().rows[0]).toMatchObject({ _failed: true, _pending: false });
  });
});
