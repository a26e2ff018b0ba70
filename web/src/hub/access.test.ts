// @vitest-environment node
import { beforeEach, describe, expect, it, vi } from "vitest";

const fetchMock = vi.hoisted(() => vi.fn<(url: string, init?: RequestInit) => Promise<Response>>());
vi.mock("./http", () => ({ appFetch: fetchMock }));

import {
  fetchMachineAlias,
  fetchNodeGrants,
  fetchUserGrants,
  putUserGrants,
  fetchNetworkLifecycleAudit,
  fetchNodeLifecycleAudit,
  networkLifecycleAuditPath,
  nodeLifecycleAuditPath,
  putMachineAlias,
  putNodeAttrs,
  putNodeAvatar,
  putNodeInboxAllowlist,
  putNodePeerAllowlist,
} from "./access";

const cfg = { serverUrl: "http://hub/", token: "tok", networkId: "net" };
const json = (body: unknown, status = 200) => new Response(JSON.stringify(body), { status });
const urlOf = (i = 0) => String(fetchMock.mock.calls[i][0]);

beforeEach(() => fetchMock.mockReset());

describe("audit paths", () => {
  it.each([
    [500, "200"],
    [0, "1"],
    [2.7, "2"],
    [Number.NaN, "50"],
    [Number.POSITIVE_INFINITY, "50"],
  ])("limit %s asks for %s", (limit, asked) => {
    expect(nodeLifecycleAuditPath("a/b", limit)).toBe(`/api/nodes/a%2Fb/lifecycle-audit?limit=${asked}`);
    expect(networkLifecycleAuditPath("n 1", { nodeId: " ", limit })).toBe(`/api/node-lifecycle-audit?network_id=n%201&limit=${asked}`);
  });

  it("reads audits, counting the list without a count, and refuses the network form without a network", async () => {
    fetchMock.mockResolvedValueOnce(json({ ok: true, audits: [{ action: "start" }], node_id: "n1" }));
    expect(await fetchNodeLifecycleAudit(cfg, "n1")).toEqual({ ok: true, audits: [{ action: "start" }], count: 1, node_id: "n1" });
    expect(urlOf()).toBe("http://hub/api/nodes/n1/lifecycle-audit?limit=50");
    expect(await fetchNetworkLifecycleAudit({ ...cfg, networkId: "" })).toEqual({ ok: false, status: 400, error: "missing_network_id" });
    fetchMock.mockRejectedValueOnce(new Error("offline"));
    expect(await fetchNodeLifecycleAudit(cfg, "n1")).toEqual({ ok: false, status: 0, error: "offline" });
  });
});

describe("allow-lists", () => {
  it.each([
    ["the reply's list, text entries only", { ok: true, peers: ["a", 3, "b"] }, ["a", "b"]],
    ["null when the reply has null", { ok: true, peers: null }, null],
    ["the list sent when the reply has none", { ok: true }, ["x"]],
  ])("success takes %s", async (_name, reply, peers) => {
    fetchMock.mockResolvedValueOnce(json(reply));
    expect(await putNodePeerAllowlist(cfg, "n1", ["x"])).toEqual({ ok: true, peers });
    expect(JSON.parse(String(fetchMock.mock.calls[0][1]?.body))).toEqual({ peers: ["x"] });
  });

  it("a refusal carries its non-empty texts", async () => {
    fetchMock.mockResolvedValueOnce(json({ ok: false, error: "bad_list", reason: "not_list", hint: "", message: "需要列表" }, 400));
    expect(await putNodeInboxAllowlist(cfg, "n1", [])).toEqual({ ok: false, error: "bad_list", status: 400, reason: "not_list", message: "需要列表" });
    expect(urlOf()).toBe("http://hub/api/nodes/n1/inbox-allowlist");
  });
});

describe("node attributes", () => {
  const unsupported = { ok: false, error: "unsupported", status: 200 };
  it.each([
    ["echoed", "hello", { ok: true, description: "hello", attrs_revision: 4 }, { ok: true, description: "hello", attrs_revision: 4 }],
    ["echoed trimmed", " hello ", { ok: true, description: "hello", attrs_revision: 4 }, { ok: true, description: "hello", attrs_revision: 4 }],
    ["ignored by the Hub", "hello", { ok: true, attrs_revision: 4 }, unsupported],
    ["answered with another text", "hello", { ok: true, description: "old", attrs_revision: 4 }, unsupported],
    ["emptied and echoed", "", { ok: true, description: "", attrs_revision: 4 }, { ok: true, description: "", attrs_revision: 4 }],
    ["emptied and stored as null", "", { ok: true, description: null, attrs_revision: 4 }, { ok: true, description: null, attrs_revision: 4 }],
    ["emptied but ignored by the Hub", "", { ok: true, attrs_revision: 4 }, unsupported],
    ["written but answered null", "hello", { ok: true, description: null, attrs_revision: 4 }, unsupported],
  ])("a description %s", async (_name, description, reply, result) => {
    fetchMock.mockResolvedValueOnce(json(reply));
    expect(await putNodeAttrs(cfg, "n1", { description, base_attrs_revision: 3 })).toEqual(result);
    expect(urlOf()).toBe("http://hub/api/nodes/n1/attrs?network_id=net");
  });

  it("counts the revision up without one in the reply and reports a stale one", async () => {
    fetchMock.mockResolvedValueOnce(json({ ok: true }));
    expect(await putNodeAttrs(cfg, "n1", { base_attrs_revision: 3 })).toEqual({ ok: true, description: null, attrs_revision: 4 });
    fetchMock.mockResolvedValueOnce(json({ ok: false, error: "stale", current_attrs_revision: 7 }, 409));
    expect(await putNodeAttrs(cfg, "n1", { base_attrs_revision: 3 })).toEqual({ ok: false, error: "stale", status: 409, current_attrs_revision: 7 });
    fetchMock.mockRejectedValueOnce({});
    expect(await putNodeAttrs(cfg, "n1", {})).toEqual({ ok: false, error: "网络错误", status: 0 });
  });
});

describe("machines and avatars", () => {
  it("encodes the host name, asks nothing for a blank one and reads null on failure", async () => {
    expect(await fetchMachineAlias(cfg, "  ")).toBeNull();
    expect(await putMachineAlias(cfg, " ", "x")).toEqual({ ok: false, error: "missing_hostname" });
    expect(fetchMock).not.toHaveBeenCalled();
    fetchMock.mockResolvedValueOnce(json({ hostname: "h/1", alias: "  ", nodes_on_host: 2 }));
    expect(await fetchMachineAlias(cfg, " h/1 ")).toEqual({ hostname: "h/1", alias: null, nodes_on_host: 2, updated_at: null });
    expect(urlOf()).toBe("http://hub/api/machines/h%2F1");
    fetchMock.mockResolvedValueOnce(json({}, 500));
    expect(await fetchMachineAlias(cfg, "h")).toBeNull();
  });

  it("keeps the avatar sent when the reply has none", async () => {
    fetchMock.mockResolvedValueOnce(json({ ok: true }));
    expect(await putNodeAvatar(cfg, "n1", "https://a/x.png")).toEqual({ ok: true, avatar_url: "https://a/x.png" });
    fetchMock.mockResolvedValueOnce(json({ ok: false, error: "too_big", reason: "size" }, 413));
    expect(await putNodeAvatar(cfg, "n1", "x")).toEqual({ ok: false, error: "too_big", status: 413, reason: "size" });
  });

  it("sends a reset as null and reads the Hub's null back as no picture", async () => {
    fetchMock.mockResolvedValueOnce(json({ ok: true, node_id: "n1", avatar_url: null }));
    expect(await putNodeAvatar(cfg, "n1", null)).toEqual({ ok: true, avatar_url: null });
    expect(JSON.parse(String(fetchMock.mock.calls[0][1]?.body))).toEqual({ avatar_url: null });
  });
});

describe("grants", () => {
  const grant = { capability: "send", scope_kind: "node", scope_id: "n1", level: "allow" };

  it("reads user grants in the network, lists only when given", async () => {
    fetchMock.mockResolvedValueOnce(json({ ok: true, grants: [grant], scopes: ["node"] }));
    expect(await fetchUserGrants(cfg, "u/1")).toEqual({ ok: true, user_id: "u/1", grants: [grant], scopes: ["node"] });
    expect(urlOf()).toBe("http://hub/api/users/u%2F1/grants?network_id=net");
  });

  it("sends only the four grant fields", async () => {
    fetchMock.mockResolvedValueOnce(json({ ok: true }));
    expect(await putUserGrants(cfg, "u1", [{ ...grant, note: "x" } as typeof grant])).toEqual({ ok: true, grants: [] });
    expect(JSON.parse(String(fetchMock.mock.calls[0][1]?.body))).toEqual({ grants: [grant] });
  });

  it("keeps text capabilities of a node and reports a refusal with its message", async () => {
    fetchMock.mockResolvedValueOnce(json({ ok: true, grants: [grant], capabilities: ["send", 1] }));
    expect(await fetchNodeGrants(cfg, "n1")).toEqual({ ok: true, grants: [grant], capabilities: ["send"] });
    fetchMock.mockResolvedValueOnce(json({ error: "forbidden", message: "不是管理员" }, 403));
    expect(await fetchNodeGrants(cfg, "n1")).toEqual({ ok: false, status: 403, error: "forbidden", message: "不是管理员" });
  });
});
