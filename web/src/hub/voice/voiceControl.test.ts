// @vitest-environment node
import { beforeEach, describe, expect, it, vi } from "vitest";

const fetchMock = vi.hoisted(() => vi.fn<(url: string, init?: RequestInit) => Promise<Response>>());
vi.mock("#/hub/http", () => ({ appFetch: fetchMock }));

import { controlVoiceTask } from "./voiceControl";

const cfg = { serverUrl: "http://hub/", token: "tok", networkId: "n1" };
const request = { voiceTargetId: "call-1", requestId: "dreq_1", taskId: "t/1", nodeId: "node1", threadId: "th", turnId: "tu", operation: "interrupt" as const };

beforeEach(() => fetchMock.mockReset());

describe("controlVoiceTask", () => {
  it("posts the turn it names with the bearer token", async () => {
    fetchMock.mockResolvedValue(new Response(JSON.stringify({ ok: true, result: "applied" })));
    expect(await controlVoiceTask(cfg, request)).toBe("applied");
    const [url, init] = fetchMock.mock.calls[0];
    expect(url).toBe("http://hub/api/voice/control");
    expect((init?.headers as Record<string, string>).Authorization).toBe("Bearer tok");
    expect(JSON.parse(String(init?.body))).toEqual({
      network_id: "n1",
      voice_target_id: "call-1",
      request_id: "dreq_1",
      task_id: "t/1",
      node_id: "node1",
      thread_id: "th",
      turn_id: "tu",
      operation: "interrupt",
      text: "",
    });
  });

  it.each([
    ["a 409 with changed", 409, { ok: false, result: "changed" }, "changed"],
    ["a 409 without a result", 409, "not json", "changed"],
    ["a 2xx saying changed", 200, { ok: true, result: "changed" }, "changed"],
    ["a 2xx saying unknown", 200, { ok: true, result: "unknown" }, "unknown"],
    ["a 2xx without ok", 200, { result: "applied" }, "unknown"],
    ["a server error", 502, "bad gateway", "unknown"],
    ["a 403", 403, { ok: false, error: "forbidden" }, "unknown"],
  ])("reads %s", async (_name, status, body, want) => {
    fetchMock.mockResolvedValue(new Response(typeof body === "string" ? body : JSON.stringify(body), { status }));
    expect(await controlVoiceTask(cfg, request)).toBe(want);
  });

  it("a request that fails on the way is unknown", async () => {
    fetchMock.mockRejectedValueOnce(new TypeError("Failed to fetch"));
    expect(await controlVoiceTask(cfg, request)).toBe("unknown");
    expect(await controlVoiceTask({ ...cfg, token: "" }, request)).toBe("unknown");
  });
});
