import { describe, expect, it, vi } from "vitest";
import { MemoryStore } from "#/platform/storage";
import type { ChatRow } from "../model/chatRow";
import { filterOnlyMeMessages } from "./filter";
import { myTasks, taskUpdate, type MyTasksContext } from "./myTasks";
import { hydrateOnlyMe, onlyMeAccountScope, onlyMeStorageKey, persistOnlyMe, readOnlyMeSync, setOnlyMeStorage } from "./store";

const ctx = { alias: "bot", currentUsername: "alice" };
const ids = (rows: ChatRow[]) => rows.map((r) => r.task_id);

describe("only-me filter", () => {
  const question: ChatRow = { task_id: "q1", from_name: "alice", to_name: "bot", content: "hi", result: "hello" };
  const scheduled: ChatRow = { task_id: "s1", from_name: "scheduler", to_name: "bot", content: "nightly", result: "ok" };
  const scheduledReply: ChatRow = { task_id: "s2", from_name: "bot", to_name: "bob", content: "report", in_reply_to: "s1" };
  const metaScheduled: ChatRow = { task_id: "s3", from_name: "alice", to_name: "bot", content: "x", meta_json: JSON.stringify({ schedule_id: "sch-1" }) };
  const foreign: ChatRow = { task_id: "f1", from_name: "bob", to_name: "bot", content: "mine" };
  const followUp: ChatRow = { task_id: "a1", from_name: "bot", to_name: "peer", content: "sub task", meta_json: JSON.stringify({ parent_task_id: "q1" }) };
  const hop2: ChatRow = { task_id: "a2", from_name: "peer", from_node_id: "n9", to_name: "bot", content: "answer", in_reply_to: "a1" };
  const hop3: ChatRow = { task_id: "a3", from_name: "bot", to_name: "other", content: "more", reply_to: "a2" };

  it.each([
    ["a scheduled job and its reply hide, the user's own exchange stays", [scheduled, question, scheduledReply, metaScheduled], ["q1"]],
    ["another person's task hides", [foreign, question], ["q1"]],
    ["a follow-up naming the user's task as parent stays", [question, followUp], ["q1", "a1"]],
    ["a chain of three parent hops stays, in the rows' order, even when listed before its parent", [hop3, hop2, followUp, question, foreign], ["a3", "a2", "a1", "q1"]],
  ] as const)("%s", (_name, rows, kept) => {
    expect(ids(filterOnlyMeMessages(rows as unknown as ChatRow[], ctx))).toEqual(kept);
  });

  it("matches by user id when both are known, and reads bad metadata as none", () => {
    const rows: ChatRow[] = [
      { task_id: "u1", from_name: "alice", from_user_id: "u-2", to_name: "bot" },
      { task_id: "u2", from_name: "someone", from_user_id: "u-1", to_name: "bot", meta_json: "{not json" },
    ];
    expect(ids(filterOnlyMeMessages(rows, { ...ctx, currentUserId: "u-1" }))).toEqual(["u2"]);
  });
});

describe("only-me switch", () => {
  it.each([
    ["server:https://h.example|alice", "ravo_chat_only_me_v1_server_https___h.example_alice"],
    ["profile:p-1", "ravo_chat_only_me_v1_profile_p-1"],
    ["server:" + "x".repeat(200), "ravo_chat_only_me_v1_server_" + "x".repeat(113)],
    ["server:中文|a", "ravo_chat_only_me_v1_server____a"],
  ])("the key of %s", (scope, key) => {
    expect(onlyMeStorageKey(scope)).toBe(key);
  });

  it("scopes by profile, else by server and user; follows storage events of other windows", () => {
    expect(onlyMeAccountScope({ serverUrl: "https://h.example/", username: "alice" })).toBe("server:https://h.example|alice");
    expect(onlyMeAccountScope({ profileId: "p-1", serverUrl: "x" })).toBe("profile:p-1");
    const store = new MemoryStore();
    setOnlyMeStorage(() => store);
    const page = new EventTarget();
    vi.stubGlobal("window", page);
    const seen: boolean[] = [];
    const off = hydrateOnlyMe("profile:p-1", (on) => seen.push(on));
    persistOnlyMe("profile:p-1", true);
    store.setItem(onlyMeStorageKey("profile:p-1"), "0");
    page.dispatchEvent(Object.assign(new Event("storage"), { key: onlyMeStorageKey("profile:p-1") }));
    off();
    vi.unstubAllGlobals();
    expect(seen).toEqual([false, true, false]);
    store.setItem(onlyMeStorageKey("profile:p-2"), "true");
    expect(readOnlyMeSync("profile:p-2")).toBe(true);
    setOnlyMeStorage(null);
  });
});

describe("my tasks", () => {
  const now = Date.parse("2026-03-10T12:00:00Z");
  const my: MyTasksContext = { currentUsername: "alice", network: "net", alias: "bot" };
  const task = (id: string, fields: Partial<ChatRow>): ChatRow => ({ task_id: id, from_name: "alice", to_name: "bot", network_id: "net", created_at: "2026-03-10 11:00:00", ...fields });

  it("hides everything while the user name is unknown", () => {
    expect(myTasks([task("a", { status: "running" })], [], { ...my, currentUsername: "我" }, now)).toEqual([]);
    expect(myTasks([task("a", { status: "running" })], [], { ...my, currentUsername: "" }, now)).toEqual([]);
  });

  it("orders running, waiting, queue, stale and the 4 newest finished; the fetched row wins", () => {
    const receipt = { version: 1, phase: "waiting", queued_at: "2026-03-10 11:50:00", reported_at: "2026-03-10 11:50:00", deadline_at: "2026-03-10 13:00:00" };
    const rows = [
      task("run", { status: "running", started_at: "2026-03-10 11:59:00" }),
      task("old", { status: "running", started_at: "2026-03-09 11:00:00", created_at: "2026-03-09 11:00:00" }),
      task("wait", { status: "delivered" }),
      task("q", { status: "queued", queue: receipt }),
      task("held", { status: "failed", queue: { ...receipt, phase: "not_started", reason: "queue_full" } }),
      ...[1, 2, 3, 4, 5].map((n) => task("done" + n, { status: "replied", result: "ok", completed_at: `2026-03-10 11:0${n}:00` })),
      task("other", { from_name: "bob", status: "running" }),
      task("far", { status: "running", network_id: "elsewhere" }),
    ];
    const fetched = [task("wait", { status: "running", started_at: "2026-03-10 11:58:00" })];
    const entries = myTasks(rows, fetched, my, now).map((e) => `${e.row.task_id}:${e.state}`);
    expect(entries).toEqual(["run:running", "wait:running", "q:queued", "held:held", "old:stale", "done5:done", "done4:done", "done3:done", "done2:done"]);
  });

  it("goes stale after one day without activity", () => {
    const at = (ms: number) => myTasks([task("a", { status: "running", started_at: "2026-03-10 12:00:00" })], [], my, now + ms)[0].state;
    expect([at(86_400_000), at(86_400_001)]).toEqual(["running", "stale"]);
  });

  it("gives the progress lines of an entry", () => {
    const held = taskUpdate({ row: task("h", { status: "failed", queue: { version: 1, phase: "not_started", reason: "sender_limit", queued_at: "2026-03-10 11:00:00", reported_at: "2026-03-10 11:00:00", deadline_at: "2026-03-10 11:30:00" } }), state: "held" }, now, String);
    expect(held).toEqual({ now: { key: "chat.myTasks.line.heldFull" }, next: { key: "chat.myTasks.line.heldNoRetry" }, review: true });
    const running = taskUpdate({ row: task("r", { status: "running", stage: "tool", stage_updated_at: "2026-03-10 11:55:00" }), state: "running" }, now, String);
    expect(running).toEqual({ now: { key: "chat.myTasks.line.tool" }, next: { key: "chat.myTasks.line.updatedMinutes", params: { n: 5 } }, review: false });
  });
});
