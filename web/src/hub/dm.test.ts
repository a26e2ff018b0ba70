// @vitest-environment node
import { beforeEach, describe, expect, it, vi } from "vitest";

const fetchMock = vi.hoisted(() => vi.fn<(url: string, init?: RequestInit) => Promise<Response>>());
vi.mock("./http", () => ({ appFetch: fetchMock }));

import { dmSendBody, fetchDmMessages, fetchDmThreads, fetchHumans, newClientRequestId, sendDm } from "./dm";

const cfg = { serverUrl: "http://hub", token: "tok", networkId: "n1" };
const reply = (body: unknown, status = 200) =>
  Promise.resolve(new Response(typeof body === "string" ? body : JSON.stringify(body), { status }));
const urlOf = (call: number) => fetchMock.mock.calls[call][0];

beforeEach(() => fetchMock.mockReset());

describe("direct-message calls", () => {
  it("encodes path segments and leaves empty query values out", async () => {
    fetchMock.mockImplementation(() => reply({ ok: true }));
    expect(await fetchHumans(cfg, "net/1")).toEqual([]);
    expect(await fetchDmThreads(cfg, "")).toEqual([]);
    expect(await fetchDmMessages(cfg, "n1", "u 2", "")).toEqual([]);
    expect(await fetchDmMessages(cfg, "n1", "u2", "m9", 10)).toEqual([]);
    expect(fetchMock.mock.calls.map((c) => c[0])).toEqual([
      "http://hub/api/networks/net%2F1/humans",
      "http://hub/api/dm/threads",
      "http://hub/api/dm?network_id=n1&with=u%202&limit=50",
      "http://hub/api/dm?network_id=n1&with=u2&limit=10&before=m9",
    ]);
  });

  it.each([
    ["the Hub's code", 403, { ok: false, error: "not_network_member" }, "not_network_member"],
    ["ok false on 200", 200, { ok: false, error: "duplicate" }, "duplicate"],
    ["a status alone", 502, "<html>bad gateway</html>", "HTTP 502"],
    ["an empty error", 500, { error: "" }, "HTTP 500"],
  ])("throws %s", async (_n, status, body, message) => {
    fetchMock.mockReturnValueOnce(reply(body, status));
    await expect(sendDm(cfg, { message: "hi" })).rejects.toThrow(new Error(message));
  });

  it.each([
    ["people", () => fetchHumans(cfg, "n1"), "humans", [null, "u1", { username: "no id" }, { user_id: "" }, { user_id: "u2" }], [{ user_id: "u2" }]],
    ["threads", () => fetchDmThreads(cfg, "n1"), "threads", [7, [], { other_user_id: "u2" }], [{ other_user_id: "u2" }]],
    ["messages", () => fetchDmMessages(cfg, "n1", "u2"), "messages", [null, { message_id: "m1" }], [{ message_id: "m1" }]],
    ["a list that is not one", () => fetchDmMessages(cfg, "n1", "u2"), "messages", { m1: {} }, []],
  ])("keeps only the usable rows of %s", async (_n, read, key, rows, kept) => {
    fetchMock.mockReturnValueOnce(reply({ ok: true, [key]: rows }));
    expect(await read()).toEqual(kept);
  });

  it("reads a 2xx reply that is not JSON as empty", async () => {
    fetchMock.mockReturnValueOnce(reply("ok"));
    expect(await sendDm(cfg, {})).toEqual({});
    expect(urlOf(0)).toBe("http://hub/api/dm");
  });
});

describe("send bodies", () => {
  it("builds the client request id from time and chance", () => {
    expect(newClientRequestId(1767225600000, 0.5)).toBe(`dmc_${(1767225600000).toString(36)}_${(500000000).toString(36)}`);
    expect(newClientRequestId(0, 0)).toBe("dmc_0_0");
    expect(newClientRequestId(1, 0.9999999999)).toMatch(/^dmc_1_[0-9a-z]+$/);
  });

  it.each([
    ["no attachments", [], { network_id: "n1", to_user_id: "u2", message: "hi", client_request_id: "c1" }],
    [
      "attachments with optional fields",
      [{ file_id: "f1", name: "a.png", mime: "image/png", size: 0 }, { file_id: "f2", name: "" }],
      {
        network_id: "n1",
        to_user_id: "u2",
        message: "hi",
        attachments: [{ type: "file", file_id: "f1", name: "a.png", mime: "image/png", size: 0 }, { type: "file", file_id: "f2" }],
        client_request_id: "c1",
      },
    ],
  ])("with %s", (_n, attachments, expected) => {
    expect(dmSendBody({ networkId: "n1", toUserId: "u2", message: "hi", attachments, clientRequestId: "c1" })).toEqual(expected);
  });
});
