// @vitest-environment node
import { afterEach, describe, expect, it } from "vitest";
import cases from "../engineCases.json";
import {
  DELIVERABLE_PATTERNS,
  deliverablesOf,
  edgesOf,
  eventsFromTasks,
  forgetLiveFlowMissingForTests,
  liveFlowMissing,
  mergeFlow,
  preview,
  rememberLiveFlowMissing,
  replyShowsMissing,
  type FlowEvent,
} from "./liveFlow";

const labels = (text: string, meta?: string) => deliverablesOf(text, meta).map((d) => d.label);

describe("deliverablesOf", () => {
  it.each([
    ["修好了 PR #12，见 #345 和 #12，另 PR #1234 与 需求卡 #678、任务#999、a/#555", ["PR #12", "PR #1234", "#345", "#678"]],
    ["pull request 12 and the references #345 and #12: PR #12", ["PR #12", "#345"]],
    ["PR #1234", ["PR #1234"]],
    ["see pull/77 and PR#0078", ["PR #77", "PR #78"]],
    ["#1234567 is too long, #12 too short", []],
    ["子卡 4567 与 父卡#890", ["#4567", "#890"]],
    ["", []],
  ])("%j", (text, expected) => {
    expect(labels(text)).toEqual(expected);
  });

  it("puts files first and keeps four", () => {
    const meta = JSON.stringify({ attachments: [{ name: "a.png" }], reply_attachments: [{ name: "b.pdf" }, { name: "" }, "x"] });
    expect(labels("PR #1 PR #2 #333", meta)).toEqual(["a.png", "b.pdf", "PR #1", "PR #2"]);
  });

  it.each([["not json"], ["[1,2]"], ["null"], ['{"attachments": "x"}']])("gives no files for metadata %j", (meta) => {
    expect(labels("", meta)).toEqual([]);
  });

  // The real-window suite matches the same texts with the same patterns in
  // the page's engine; both must find these numbers.
  it("finds the shared cases' numbers with the patterns the real window runs", () => {
    for (const key of ["pr", "taskRef"] as const) {
      const shared = cases.deliverablePatterns[key];
      expect([DELIVERABLE_PATTERNS[key].source, DELIVERABLE_PATTERNS[key].flags]).toEqual([shared.source, shared.flags]);
    }
    for (const row of cases.deliverables) {
      const found = (re: RegExp) => [...row.text.matchAll(re)].map((m) => m[1] ?? m[2]);
      expect([found(DELIVERABLE_PATTERNS.pr), found(DELIVERABLE_PATTERNS.taskRef)], row.text).toEqual([row.pr, row.taskRef]);
    }
  });
});

describe("preview", () => {
  it.each([
    ["  a\n\tb   c ", "a b c"],
    ["x".repeat(90), "x".repeat(90)],
    ["x".repeat(91), "x".repeat(90) + "…"],
    // A surrogate pair at the cut stays whole.
    ["😀".repeat(91), "😀".repeat(90) + "…"],
    [42, ""],
  ])("%j", (text, expected) => {
    expect(preview(text)).toBe(expected);
  });
});

const event = (task_id: string, minute: number, over: Partial<FlowEvent> = {}): FlowEvent => ({
  task_id,
  from_name: "ann",
  to_name: "bot",
  status: "queued",
  created_at: `2026-03-12T09:${String(minute).padStart(2, "0")}:00Z`,
  message_preview: task_id,
  reply_preview: "",
  deliverables: [],
  ...over,
});

describe("mergeFlow and edgesOf", () => {
  it("keeps one event per task, the newer reading, newest first", () => {
    const merged = mergeFlow([event("a", 1), event("b", 2)], [event("a", 1, { status: "replied" }), event("c", 3)]);
    expect(merged.map((e) => [e.task_id, e.status])).toEqual([
      ["c", "queued"],
      ["b", "queued"],
      ["a", "replied"],
    ]);
  });

  it("keeps eighty", () => {
    const many = Array.from({ length: 81 }, (_, i) => event(`t${i}`, 0, { created_at: new Date(Date.UTC(2026, 2, 12, 9, 0, i)).toISOString() }));
    const merged = mergeFlow([], many);
    expect(merged).toHaveLength(80);
    expect(merged.some((e) => e.task_id === "t0")).toBe(false);
  });

  it("adds up each sender and receiver, latest first", () => {
    const edges = edgesOf([event("a", 1, { status: "replied", deliverables: [{ kind: "pr", label: "PR #1" }] }), event("b", 5), event("c", 3, { to_name: "other" })]);
    expect(edges).toEqual([
      { from: "ann", to: "bot", count: 2, replied: 1, deliverables: 1, latestTaskId: "b", at: "2026-03-12T09:05:00Z", preview: "b", status: "queued" },
      { from: "ann", to: "other", count: 1, replied: 0, deliverables: 0, latestTaskId: "c", at: "2026-03-12T09:03:00Z", preview: "c", status: "queued" },
    ]);
  });
});

describe("the fallback", () => {
  afterEach(forgetLiveFlowMissingForTests);

  it("remembers a missing endpoint per server, trailing slash or not", () => {
    rememberLiveFlowMissing("http://a:1/");
    expect([liveFlowMissing("http://a:1"), liveFlowMissing("http://a:1///"), liveFlowMissing("http://b:1")]).toEqual([true, true, false]);
  });

  it.each([
    [404, "{}", true],
    [501, "", true],
    [200, "not json", true],
    [200, '{"ok":true}', false],
    [500, "oops", false],
    [405, "{}", false],
  ])("status %i with %j shows the endpoint missing: %s", (status, body, expected) => {
    expect(replyShowsMissing(status, body)).toBe(expected);
  });

  it("builds events from recent tasks between two parties, leaving out the scheduler", () => {
    const now = Date.parse("2026-03-12T09:20:00Z");
    const tasks = [
      { task_id: "ok", from_name: "ann", to_name: "bot", status: "replied", created_at: "2026-03-12T09:10:00Z", content: "do  it", result: "done PR #3", meta_json: "{bad" },
      { task_id: "old", from_name: "ann", to_name: "bot", created_at: "2026-03-12T09:04:59Z" },
      { task_id: "self", from_name: "bot", to_name: "bot", created_at: "2026-03-12T09:15:00Z" },
      { task_id: "cron", from_name: "scheduler", to_name: "bot", created_at: "2026-03-12T09:15:00Z" },
      { task_id: "queued", from_name: "ann", to_name: "bot", status: "queued", created_at: "2026-03-12T09:19:00Z", result: "PR #9" },
    ];
    const events = eventsFromTasks(tasks, now);
    expect(events.map((e) => e.task_id)).toEqual(["queued", "ok"]);
    expect(events[1]).toMatchObject({ message_preview: "do it", reply_preview: "done PR #3", deliverables: [{ kind: "pr", label: "PR #3" }] });
    expect(events[0].deliverables).toEqual([]);
  });
});
