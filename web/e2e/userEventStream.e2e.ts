// The user event stream in real pages through the native stream commands,
// against the stand-in Hub with chat groups on, and what arrives on it: a
// task's stage signal, a direct message and a group message between two
// accounts of one network, each read back by the domain modules that use it.
import { expect, test, type BrowserContext, type Page } from "@playwright/test";
import { hubRequest } from "./harness/hubAccounts";
import { haveNativeStack, type Core, type Hub } from "./harness/nativeStack";
import { startSpecStack, stopSpecStack } from "./harness/specStack";

test.describe.configure({ mode: "serial" });
test.skip(!haveNativeStack(), "needs ravo_e2e_server and tessiva in RAVO_BIN_DIR (make build)");

type StreamEvent = Record<string, unknown>;
// What a page's user stream leaves for the test to read: its own events and
// states, and the types of every stream payload its window was handed.
interface StreamProbe {
  events: StreamEvent[];
  states: string[];
  handed: string[];
  close(): void;
}
type E2eWindow = Window & {
  // The account the page acts as; kept in the page, so its token stays there.
  // eslint-disable-next-line @typescript-eslint/no-explicit-any -- a HubConfig
  account: any;
  probe?: StreamProbe;
};

let core: Core;
let hub: Hub;
let context: BrowserContext;
let alice: Page;
let aliceAgain: Page;
let bob: Page;
const tokens: Record<string, string> = {};
let network: string;
const password = "correct-horse-9";

const standinAs = async <T = Record<string, unknown>>(who: string, method: string, path: string, body?: unknown): Promise<T> =>
  (await hubRequest<T>(hub, tokens[who], method, path, body)).body;
const publishTo = (who: string, event: StreamEvent) =>
  standinAs<{ delivered: number }>(who, "POST", "/api/standin/events", { stream: "user", network_id: network, event });

async function signIn(page: Page, username: string, save: boolean): Promise<void> {
  await page.evaluate(
    async ({ origin, username, pw, save }) => {
      const w = window as unknown as E2eWindow;
      const { login } = await w.__RAVO_E2E__.hub();
      const result = await login(origin, username, pw, "e2e");
      if (!result.ok) throw new Error(`sign-in failed: ${JSON.stringify(result)}`);
      w.account = save ? await (await w.__RAVO_E2E__.platform()).profiles.saveConfig(result.cfg) : result.cfg;
    },
    { origin: hub.origin, username, pw: password, save },
  );
}

// A fresh user stream for the page's account, in place of any earlier one.
async function listen(page: Page): Promise<void> {
  await page.evaluate(async () => {
    const w = window as unknown as E2eWindow;
    w.probe?.close();
    const { openUserEventStream } = await w.__RAVO_E2E__.domain();
    const { event } = await w.__RAVO_E2E__.platform();
    const probe: StreamProbe = { events: [], states: [], handed: [], close: () => {} };
    w.probe = probe;
    await event.listen("user-event-stream", (e: { payload: { kind?: string; event?: { type?: string } } }) => {
      if (w.probe === probe && e.payload?.kind === "event") probe.handed.push(String(e.payload.event?.type));
    });
    probe.close = openUserEventStream(w.account, {
      onEvent: (ev: StreamEvent) => probe.events.push(ev),
      onState: (state: string) => probe.states.push(state),
    });
  });
  await expect.poll(() => probeOf(page).then((p) => p.states)).toContain("connected");
}

const probeOf = (page: Page) =>
  page.evaluate(() => {
    const { events, states, handed } = (window as unknown as E2eWindow).probe!;
    return { events, states, handed };
  });

let marks = 0;
// The page's events, once a marker published to its user after everything
// before it has arrived: a check that nothing else came is then exact.
async function drained(page: Page, who: string): Promise<StreamEvent[]> {
  const mark = `mark-${++marks}`;
  await publishTo(who, { type: "ping", mark });
  await expect.poll(async () => (await probeOf(page)).events.some((e) => e.mark === mark)).toBe(true);
  return (await probeOf(page)).events.filter((e) => e.type !== "ping" && e.type !== "connected");
}

test.beforeAll(async ({ browser }) => {
  ({ core, hub, context } = await startSpecStack(browser, { hubEnv: { TESSIVA_STANDIN_CAPABILITIES: JSON.stringify(["chat_groups"]) } }));
  tokens.alice = await hub.register("alice", password);
  tokens.bob = await hub.register("bob", password);
  [alice, aliceAgain, bob] = await Promise.all(["main", "settings", "chat-bob"].map((label) => core.openWindow(context, label)));
  await signIn(alice, "alice", true);
  network = await alice.evaluate(() => (window as unknown as E2eWindow).account.networkId as string);
  expect(network).toBeTruthy();
  await standinAs("alice", "POST", "/api/standin/networks", { network_id: network, members: [{ username: "bob" }] });
  await aliceAgain.evaluate(async () => {
    const w = window as unknown as E2eWindow;
    w.account = await (await w.__RAVO_E2E__.platform()).profiles.loadConfig();
  });
  // Bob is signed in in his page only, and acts in alice's network.
  await signIn(bob, "bob", false);
  await bob.evaluate((n) => ((window as unknown as E2eWindow).account.networkId = n), network);
});

test.afterAll(() => stopSpecStack({ context, core, hub }));

test.afterEach(() => {
  expect(core.violations).toEqual([]);
});

test("a stage signal on the user stream reaches the page that listens and not the page that stopped its stream", async () => {
  await Promise.all([listen(alice), listen(aliceAgain)]);
  expect(await publishTo("alice", { type: "ping" })).toEqual({ ok: true, delivered: 2 });
  await aliceAgain.evaluate(() => (window as unknown as E2eWindow).probe!.close());
  // The stop reached the Hub: one stream of alice's is left.
  await expect.poll(async () => (await publishTo("alice", { type: "ping" })).delivered).toBe(1);

  const stage = {
    type: "task_stage",
    task_id: "task-stage-1",
    to: "builder",
    from: "alice",
    status: "running",
    stage: "tool",
    detail: "editing /home/alice/src/app.ts",
    step_count: 3,
  };
  expect(await publishTo("alice", stage)).toMatchObject({ delivered: 1 });
  const seen = (await drained(alice, "alice")).filter((e) => e.type === "task_stage");
  expect(seen).toHaveLength(1);
  const parsed = await alice.evaluate(
    async (event) => (await (window as unknown as E2eWindow).__RAVO_E2E__.domain()).parseTaskStageEvent(event),
    seen[0],
  );
  expect(parsed).toMatchObject({ task_id: "task-stage-1", to: "builder", status: "running", stage: "tool", detail: "editing app.ts", step_count: 3 });

  // The second window was handed the signal (every window hears every
  // stream) and its closed stream passed on nothing.
  const stopped = await probeOf(aliceAgain);
  expect(stopped.handed).toContain("task_stage");
  expect(stopped.events.filter((e) => e.type === "task_stage")).toEqual([]);
  expect(stopped.states.at(-1)).toBe("connected");
});

test("a direct message and a group message reach the other account once: in its lists and on its user stream", async () => {
  await Promise.all([listen(alice), listen(bob)]);
  const people = await alice.evaluate(async () => {
    const w = window as unknown as E2eWindow;
    const { fetchHumans } = await w.__RAVO_E2E__.domain();
    const humans: Array<{ user_id: string; username: string }> = await fetchHumans(w.account, w.account.networkId);
    return Object.fromEntries(humans.map((h) => [h.username, h.user_id]));
  });
  expect(Object.keys(people).sort()).toEqual(["alice", "bob"]);

  // Sent twice with one request id, as a retry after an unclear failure does.
  const dm = await alice.evaluate(async (to) => {
    const w = window as unknown as E2eWindow;
    const { sendDm, dmSendBody, newClientRequestId } = await w.__RAVO_E2E__.domain();
    const body = dmSendBody({ networkId: w.account.networkId, toUserId: to, message: "午饭一起吗？", clientRequestId: newClientRequestId() });
    const first = await sendDm(w.account, body);
    const again = await sendDm(w.account, body);
    return { first: { id: first.message_id, deduplicated: first.deduplicated }, again: { id: again.message_id, deduplicated: again.deduplicated } };
  }, people.bob);
  expect(dm.first).toEqual({ id: expect.any(String), deduplicated: false });
  expect(dm.again).toEqual({ id: dm.first.id, deduplicated: true });

  const bobSaw = (await drained(bob, "bob")).filter((e) => e.type === "desktop_message");
  expect(bobSaw).toHaveLength(1);
  const notices = await bob.evaluate(
    async ({ event, ids }) => {
      const w = window as unknown as E2eWindow;
      const { consumeDesktopMessageEvent, fetchDmThreads, fetchDmMessages } = await w.__RAVO_E2E__.domain();
      const n = w.account.networkId;
      const messages: Array<{ message_id: string; message: string; direction: string }> = await fetchDmMessages(w.account, n, ids.alice);
      return {
        forBob: consumeDesktopMessageEvent(event, { networkId: n, userId: ids.bob }),
        forAlice: consumeDesktopMessageEvent(event, { networkId: n, userId: ids.alice }),
        threads: await fetchDmThreads(w.account, n),
        messages: messages.map(({ message_id, message, direction }) => ({ message_id, message, direction })),
      };
    },
    { event: bobSaw[0], ids: people },
  );
  expect(notices.forBob).toEqual({
    status: "present",
    notice: expect.objectContaining({ messageId: dm.first.id, message: "午饭一起吗？", kind: "human_dm" }),
  });
  expect(notices.forAlice).toEqual({ status: "unknown" });
  expect(notices.threads).toEqual([expect.objectContaining({ other_user_id: people.alice, unread: 1 })]);
  expect(notices.messages).toEqual([{ message_id: dm.first.id, message: "午饭一起吗？", direction: "in" }]);
  expect((await drained(alice, "alice")).filter((e) => e.type === "desktop_message")).toEqual([]);

  // A department group with both of them: alice manages it, bob is in it.
  await standinAs("alice", "POST", "/api/standin/departments", {
    network_id: network,
    department_id: "kitchen",
    name: "厨房",
    members: ["bob"],
    managers: ["alice"],
  });
  const group = await alice.evaluate(async () => {
    const w = window as unknown as E2eWindow;
    const { createDepartmentGroup } = await w.__RAVO_E2E__.domain();
    const created = await createDepartmentGroup(w.account, w.account.networkId, "kitchen");
    return { id: created.group.group_id as string, members: (created.members as Array<{ user_id: string }>).map((m) => m.user_id).sort() };
  });
  expect(group.members).toEqual([people.alice, people.bob].sort());
  // Bob's group list before the post, as his screen would hold it.
  await bob.evaluate(async () => {
    const w = window as unknown as E2eWindow & { rows: unknown };
    const { fetchConversationThreads, groupRows } = await w.__RAVO_E2E__.domain();
    w.rows = groupRows((await fetchConversationThreads(w.account, w.account.networkId)).groupThreads);
  });

  const posted = await alice.evaluate(async (groupId) => {
    const w = window as unknown as E2eWindow;
    const { sendGroupMessage, groupSendBody, newClientRequestId } = await w.__RAVO_E2E__.domain();
    const reply = await sendGroupMessage(w.account, w.account.networkId, groupId, groupSendBody({ message: "今晚包饺子", clientRequestId: newClientRequestId() }));
    return reply.message as { message_id: string; seq: number };
  }, group.id);

  const groupEvents = (await drained(bob, "bob")).filter((e) => e.type === "group_message");
  expect(groupEvents).toEqual([expect.objectContaining({ group_id: group.id, message_id: posted.message_id, message: "今晚包饺子", unread: 1 })]);
  const read = await bob.evaluate(
    async ({ event, groupId }) => {
      const w = window as unknown as E2eWindow & { rows: Array<Record<string, unknown>> };
      const { parseGroupEvent, applyGroupEvent, fetchConversationThreads, fetchGroupMessages, groupRows, markGroupRead } =
        await w.__RAVO_E2E__.domain();
      const n = w.account.networkId;
      const summary = (rows: Array<Record<string, unknown>>) =>
        rows.map((r) => ({ group_id: r.group_id, name: r.name, unread: r.unread, preview: r.preview && { ...(r.preview as object) } }));
      const before = summary(w.rows);
      // The live event, applied to the list he had, gives the list a reload gives.
      const live = summary(applyGroupEvent(w.rows, parseGroupEvent(event)) ?? []);
      const reloaded = summary(groupRows((await fetchConversationThreads(w.account, n)).groupThreads));
      const { messages, unread } = await fetchGroupMessages(w.account, n, groupId);
      await markGroupRead(w.account, n, groupId);
      const after = summary(groupRows((await fetchConversationThreads(w.account, n)).groupThreads));
      return { before, live, reloaded, messages: messages.map((m: { message: string }) => m.message), unread, after };
    },
    { event: groupEvents[0], groupId: group.id },
  );
  expect(read.before).toEqual([expect.objectContaining({ group_id: group.id, unread: 0 })]);
  expect(read.live).toEqual(read.reloaded);
  expect(read.live).toEqual([
    { group_id: group.id, name: "厨房", unread: 1, preview: expect.objectContaining({ text: "今晚包饺子", senderId: people.alice }) },
  ]);
  expect(read).toMatchObject({ messages: ["今晚包饺子"], unread: 1 });
  expect(read.after).toEqual([expect.objectContaining({ unread: 0 })]);
  // The read mark reaches the reader's own stream.
  expect((await drained(bob, "bob")).filter((e) => e.type === "group_read")).toEqual([
    expect.objectContaining({ group_id: group.id, last_read_seq: posted.seq, unread: 0 }),
  ]);
});
