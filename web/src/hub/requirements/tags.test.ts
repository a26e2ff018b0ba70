// @vitest-environment node
import { beforeEach, describe, expect, it, vi } from "vitest";

const fetchMock = vi.hoisted(() => vi.fn<(url: string, init?: RequestInit) => Promise<Response>>());
vi.mock("#/hub/http", () => ({ appFetch: fetchMock }));

import { fetchCalls, reply } from "#/hub/fakeFetchCalls";
import { readTagCatalog, type TagCatalog } from "./tagCatalog";
import { checkTagCreate, createTag, fetchTagCatalog, readCreateReply, runTagOp, tagOpErrorKey, type TagReply } from "./tags";

const cfg = { serverUrl: "http://hub/", token: "tok", networkId: "n 1" };
const { urlOf, initOf } = fetchCalls(fetchMock);
const caps = ["tags", "tag_ops", "tag_tree"];
// Depths 1..4 in Hub terms: root, mid, low, leaf.
const catalog = readTagCatalog({
  tags: ["root", "mid", "low", "leaf"],
  parents: { mid: "root", low: "mid", leaf: "low" },
  can_manage: true,
}) as TagCatalog;

beforeEach(() => fetchMock.mockReset());

describe("reading the catalog from the Hub", () => {
  it("asks with the network and the column header, and reads the reply", async () => {
    fetchMock.mockReturnValueOnce(reply({ tags: ["a"], counts: { a: 1 } }));
    const got = await fetchTagCatalog(cfg);
    expect(got?.tags).toEqual(["a"]);
    expect(urlOf(0)).toBe("http://hub/api/requirements/tags?network_id=n%201");
    expect(new Headers(initOf(0).headers).get("x-ravo-accept-columns")).toBe("abandoned");
  });

  it.each([
    ["a 404", () => reply({ error: "not_found" }, 404)],
    ["a failed request", () => Promise.reject(new TypeError("offline"))],
  ])("is null on %s", async (_n, answer) => {
    fetchMock.mockImplementationOnce(answer);
    expect(await fetchTagCatalog(cfg)).toBeNull();
  });
});

describe("tag ops", () => {
  it.each([
    [0, "", "tagErr.deadline"],
    [400, "invalid_tag", "tagErr.invalid_tag"],
    [400, "invalid_tag_color", "tagErr.invalid_tag_color"],
    [400, "same_tag", "tagErr.same_tag"],
    [400, "invalid_tag_op", "tagErr.invalid_tag_op"],
    [400, "tag_cycle", "tagErr.tag_cycle"],
    [400, "tag_too_deep", "tagErr.tag_cycle"],
    [400, "tag_not_found", "tagErr.tag_not_found"],
    [404, "", "tagErr.tag_not_found"],
    [403, "", "tagErr.forbidden"],
    [500, "", "tagErr.other"],
  ])("status %i code %j → %s", (status, code, key) => {
    expect(tagOpErrorKey(status, code)).toBe(key);
  });

  it("sends the op once and reads the affected count", async () => {
    fetchMock.mockReturnValueOnce(reply({ ok: true, affected: 4 }));
    expect(await runTagOp(cfg, { op: "rename", from: "a", to: "b" })).toEqual({ ok: true, affected: 4 });
    expect(urlOf(0)).toBe("http://hub/api/requirements/tags/ops?network_id=n%201");
    expect(JSON.parse(String(initOf(0).body))).toEqual({ op: "rename", from: "a", to: "b" });
  });

  it.each([
    ["ok missing", () => reply({ affected: 1 }), "tagErr.other", false],
    ["a vanished tag", () => reply({ error: "tag_not_found" }, 404), "tagErr.tag_not_found", true],
    ["a failed request", () => Promise.reject(new TypeError("offline")), "tagErr.other", false],
  ])("fails on %s, never sending again", async (_n, answer, error, reload) => {
    fetchMock.mockImplementationOnce(answer);
    expect(await runTagOp(cfg, { op: "delete", tag: "a" })).toEqual({ ok: false, error, reload });
    expect(fetchMock).toHaveBeenCalledTimes(1);
  });

  it("refuses a merge of 51 without a request", async () => {
    const from = Array.from({ length: 51 }, (_, i) => `s${i}`);
    expect(await runTagOp(cfg, { op: "merge", from, to: "t" })).toMatchObject({ ok: false, error: "tagErr.tooManySources" });
    expect(fetchMock).not.toHaveBeenCalled();
  });
});

describe("creating a tag", () => {
  const readOnly = { ...catalog, canManage: false };
  it.each<[string, TagCatalog, string[], string, string | null, string | null]>([
    ["a root tag", catalog, caps, "new", null, null],
    ["a child of depth 3", catalog, caps, "new", "low", null],
    ["a child under depth 4", catalog, caps, "new", "leaf", "tagErr.depth"],
    ["a child without the tree", catalog, ["tag_ops"], "new", "root", "tagErr.needsTree"],
    ["without the right", readOnly, caps, "new", null, "tagErr.forbidden"],
    ["under an unknown parent", catalog, caps, "new", "ghost", "tagErr.parentMissing"],
    ["a bad name", catalog, caps, "x".repeat(21), null, "tagErr.invalid_tag"],
    ["a taken name", catalog, caps, " mid ", null, "tagErr.exists"],
  ])("%s", (_n, cat, capabilities, name, parent, want) => {
    expect(checkTagCreate(cat, capabilities, name, parent)).toBe(want);
  });

  it("refuses a child under a depth-4 tag before any request", async () => {
    expect(await createTag(cfg, catalog, caps, "new", "leaf")).toEqual({ ok: false, error: "tagErr.depth" });
    expect(fetchMock).not.toHaveBeenCalled();
  });

  it("sends the trimmed name with the parent and trusts a matching reply", async () => {
    fetchMock.mockReturnValueOnce(reply({ ok: true, tag: { name: "new", parent_id: "mid", depth: 3 }, parent_registered: false }, 201));
    expect(await createTag(cfg, catalog, caps, " new ", "mid")).toEqual({
      ok: true,
      tag: { name: "new", parentId: "mid", depth: 3, parentRegistered: false },
    });
    expect(JSON.parse(String(initOf(0).body))).toEqual({ name: "new", parent_id: "mid" });
  });

  const good = { ok: true, tag: { name: "n", parent_id: "p", depth: 2 }, parent_registered: false };
  const r = (status: number, body: Record<string, unknown> | null): TagReply => ({ status, body, timedOut: false });
  it.each<[string, TagReply, string | null]>([
    ["the expected reply", r(201, good), null],
    ["a registered parent at depth 2", r(201, { ...good, parent_registered: true }), null],
    ["a registered parent at depth 3", r(201, { ...good, tag: { ...good.tag, depth: 3 }, parent_registered: true }), "tagErr.createUnconfirmed"],
    ["a depth that does not follow the parent", r(201, { ...good, tag: { ...good.tag, depth: 3 } }), "tagErr.createUnconfirmed"],
    ["another name", r(201, { ...good, tag: { ...good.tag, name: "N" } }), "tagErr.createUnconfirmed"],
    ["another parent", r(201, { ...good, tag: { ...good.tag, parent_id: null } }), "tagErr.createUnconfirmed"],
    ["no parent_registered", r(201, { ok: true, tag: good.tag }), "tagErr.createUnconfirmed"],
    ["200 instead of 201", r(200, good), "tagErr.createUnconfirmed"],
    ["no answer", { status: 0, body: null, timedOut: true }, "tagErr.createUnconfirmed"],
    ["403", r(403, null), "tagErr.forbidden"],
    ["a missing parent", r(400, { error: "invalid_tag_parent_id" }), "tagErr.parentMissing"],
    ["a parent loop", r(400, { error: "tag_parent_cycle" }), "tagErr.parentCycle"],
    ["too deep", r(400, { error: "tag_depth_exceeded" }), "tagErr.depth"],
    ["a taken name", r(409, { error: "tag_exists" }), "tagErr.exists"],
    ["an older Hub", r(405, null), "tagErr.createUnsupported"],
    ["another failure", r(500, null), "tagErr.other"],
  ])("reply: %s", (_n, answer, error) => {
    const got = readCreateReply(answer, "n", "p", 1);
    expect(got.ok ? null : got.error).toBe(error);
  });

  it("a root tag must come back at depth 1 without parent", () => {
    const answer = r(201, { ok: true, tag: { name: "n", depth: 1 }, parent_registered: false });
    expect(readCreateReply(answer, "n", null, 0).ok).toBe(true);
    expect(readCreateReply({ ...answer, body: { ...answer.body, parent_registered: true } }, "n", null, 0).ok).toBe(false);
  });
});
