import { beforeEach, describe, expect, it, vi } from "vitest";
import { clearConditionalReads } from "#/hub/conditional";
import { fetchNeedsYou, forgetNeedsYouSupport, needsYouPath } from "#/hub/needsYou";
import { needsYouScreen } from "./routeScreen";
import { computeFilterGroups, parseNeedsYouPayload, resolveNeedsYouRoute, shouldPollNeedsYou, type NeedsYouItem } from "./model";

const body = (over: Record<string, unknown> = {}) => ({
  ok: true,
  total: 3,
  counts: { replies: 1, alerts: 1, approvals: 1, failed_tasks: 0 },
  items: [{ kind: "reply", id: "r1", title: "codex 回复了你", alias: "codex" }],
  ...over,
});

describe("payload", () => {
  it.each<[string, unknown, number | null]>([
    ["valid", body(), 3],
    ["counts as array", body({ counts: [1, 2] }), null],
    ["ok missing", { ...body(), ok: undefined }, null],
    ["items missing", body({ items: undefined }), null],
    ["negative count drops to 0, total fallback is the sum", body({ total: "x", counts: { replies: -1, alerts: 2, approvals: 1.5, failed_tasks: 1 } }), 3],
  ])("%s", (_n, raw, total) => expect(parseNeedsYouPayload(raw)?.total ?? null).toBe(total));

  it("accepts plural kinds and drops items without kind, id or title", () => {
    const s = parseNeedsYouPayload(body({ items: [{ kind: "alerts", id: "a", title: "t" }, { kind: "reply", title: "no id" }, { kind: "x", id: "b", title: "t" }, { kind: "reply", id: "c" }] }));
    expect(s?.items.map((i) => [i.kind, i.id])).toEqual([["alert", "a"]]);
  });
});

const item = (over: Partial<NeedsYouItem>): NeedsYouItem => ({ kind: "reply", id: "i", title: "t", preview: "", alias: "", nodeId: "", actionTarget: undefined, at: "", ...over });

describe("resolveNeedsYouRoute", () => {
  it.each<[string, Partial<NeedsYouItem>, unknown]>([
    ["chat target", { actionTarget: { type: "chat", alias: "codex" }, kind: "alert", alias: "other" }, { kind: "chat", alias: "codex", networkId: "n" }],
    ["human_dm target", { actionTarget: { type: "human_dm", username: "bob" } }, { kind: "dm", username: "bob" }],
    ["node target", { actionTarget: { type: "node", alias: "codex", reason: "offline" } }, { kind: "node", alias: "codex", reason: "offline" }],
    ["skill_review target", { actionTarget: { type: "skill_review", skill_id: "s1" } }, { kind: "skillReview", skillId: "s1" }],
    ["approval by id", { kind: "approval", id: "s2" }, { kind: "skillReview", skillId: "s2" }],
    ["alert by alias", { kind: "alert", alias: "codex" }, { kind: "node", alias: "codex" }],
    ["alert by node: text", { kind: "alert", actionTarget: "node:gpu" }, { kind: "node", alias: "gpu" }],
    ["alert without alias", { kind: "alert" }, null],
    ["reply dm: text", { actionTarget: "dm:bob", alias: "codex" }, { kind: "dm", username: "bob" }],
    ["reply by alias", { alias: "codex" }, { kind: "chat", alias: "codex", networkId: "n" }],
    ["failed task by chat: text", { kind: "failed_task", actionTarget: "chat:gpu" }, { kind: "chat", alias: "gpu", networkId: "n" }],
    ["nothing", {}, null],
  ])("%s", (_n, over, want) => expect(resolveNeedsYouRoute(item(over), "n")).toEqual(want));
});

describe("gate and filter groups", () => {
  it.each([
    [true, "visible", true, true],
    [true, "hidden", true, false],
    [true, "visible", false, false],
    [false, "visible", true, false],
  ])("mounted %s, %s, focused %s", (m, v, f, want) => expect(shouldPollNeedsYou(m, v, f)).toBe(want));
  it.each([
    [[60, 60, 60], 300, [[0, 1, 2]]],
    [[80, 80, 80, 80], 260, [[0, 1], [2, 3]]],
    [[200, 80, 80], 260, [[0], [1, 2]]],
    [[50, 50, 50, 50], 200, [[0, 1], [2, 3]]],
  ])("%j in %i", (widths, available, want) => expect(computeFilterGroups(widths, available)).toEqual(want));
});

describe("fetchNeedsYou", () => {
  const cfg = { serverUrl: "http://hub", token: "t" };
  beforeEach(() => {
    forgetNeedsYouSupport();
    clearConditionalReads();
  });
  const answer = (status: number, b?: unknown, etag?: string) =>
    new Response(status === 304 ? null : JSON.stringify(b), { status, headers: etag ? { ETag: etag } : {} });

  it("clamps the limit and adds the kind only when filtered", () => {
    expect(needsYouPath("n", 500)).toBe("/api/needs-you?network_id=n&limit=50");
    expect(needsYouPath("n", Number.NaN, "alert")).toBe("/api/needs-you?network_id=n&limit=30&kind=alert");
    expect(needsYouPath("n", 0.5)).toBe("/api/needs-you?network_id=n&limit=1");
  });

  it("a 304 keeps the snapshot without reading a body", async () => {
    const fetch = vi.fn().mockResolvedValueOnce(answer(200, body(), '"e1"')).mockResolvedValueOnce(answer(304));
    const first = await fetchNeedsYou(cfg, { userId: "u", networkId: "n", fetch });
    const second = await fetchNeedsYou(cfg, { userId: "u", networkId: "n", fetch });
    expect(first.kind).toBe("ok");
    expect(second).toEqual({ kind: "not_modified", snapshot: (first as { snapshot: unknown }).snapshot });
    expect((fetch.mock.calls[1][1] as RequestInit).headers).toMatchObject({ "If-None-Match": '"e1"' });
  });

  it("remembers a refusal per account, not per Hub", async () => {
    const fetch = vi.fn().mockResolvedValueOnce(answer(403, {})).mockResolvedValueOnce(answer(200, body()));
    expect((await fetchNeedsYou(cfg, { userId: "a", networkId: "n", fetch })).kind).toBe("unsupported");
    expect((await fetchNeedsYou(cfg, { userId: "a", networkId: "n", fetch })).kind).toBe("unsupported");
    expect((await fetchNeedsYou(cfg, { userId: "b", networkId: "n", fetch })).kind).toBe("ok");
    expect(fetch).toHaveBeenCalledTimes(2);
  });

  it("a 400 to a kind query marks only the filter unsupported", async () => {
    const fetch = vi.fn().mockResolvedValueOnce(answer(400, {})).mockResolvedValueOnce(answer(200, body()));
    expect((await fetchNeedsYou(cfg, { userId: "a", networkId: "n", kind: "alert", fetch })).kind).toBe("kind_unsupported");
    expect((await fetchNeedsYou(cfg, { userId: "a", networkId: "n", kind: "alert", fetch })).kind).toBe("ok");
    expect(fetch.mock.calls[1][0]).toBe("http://hub/api/needs-you?network_id=n&limit=30");
  });

  it("an invalid snapshot counts as unsupported", async () => {
    const fetch = vi.fn().mockResolvedValueOnce(answer(200, { ok: true, counts: [], items: [] }));
    expect((await fetchNeedsYou(cfg, { userId: "a", networkId: "n", fetch })).kind).toBe("unsupported");
  });
});

describe("needsYouScreen", () => {
  it.each<[Parameters<typeof needsYouScreen>[0], unknown]>([
    [{ kind: "chat", alias: "codex", networkId: "n" }, { name: "chat", alias: "codex", networkId: "n" }],
    [{ kind: "dm", username: "bob" }, { name: "dm", alias: "bob" }],
    [{ kind: "node", alias: "gpu" }, { name: "nodeInfo", alias: "gpu" }],
    [{ kind: "skillReview", skillId: "s" }, { name: "hubSkills", tab: "pending" }],
  ])("%j", (route, screen) => expect(needsYouScreen(route)).toEqual(screen));
});
