import { describe, expect, it } from "vitest";
import { buildVoiceRealtimeBody, createSseFrameParser, SSE_MAX_BYTES, SseOverflowError, type SseEvent } from "./sse";

const bytes = (s: string) => new TextEncoder().encode(s);

function parse(chunks: Array<string | Uint8Array>) {
  const events: SseEvent[] = [];
  const p = createSseFrameParser((e) => events.push(e));
  for (const c of chunks) p.push(typeof c === "string" ? bytes(c) : c);
  p.end();
  return events;
}

describe("createSseFrameParser", () => {
  it.each([
    ["a comment is skipped, the default name is message", [': hi\ndata: {"a":1}\n\n'], [{ event: "message", data: { a: 1 } }]],
    ["named event with multi-line data", ['event: sentence\ndata: {"index":0,\ndata: "text":"好"}\n\n'], [{ event: "sentence", data: { index: 0, text: "好" } }]],
    ["data without the blank after the colon", ['data:{"x":2}\n\n'], [{ event: "message", data: { x: 2 } }]],
    ["non-object data is ignored", ["data: [1]\n\ndata: 3\n\ndata: x\n\n"], []],
    ["CRLF split across chunks", ['data: {"k":1}\r', "\n\r\n"], [{ event: "message", data: { k: 1 } }]],
  ])("%s", (_n, chunks, events) => {
    expect(parse(chunks)).toEqual(events);
  });

  it("a UTF-8 character split across chunks", () => {
    const all = bytes('data: {"t":"语音"}\n\n');
    const cut = all.indexOf(0xe8) + 1;
    expect(parse([all.slice(0, cut), all.slice(cut)])).toEqual([{ event: "message", data: { t: "语音" } }]);
  });

  it("fails past 1 MiB of one event's data or of a pending line", () => {
    const p = createSseFrameParser(() => {});
    const half = "data: " + "x".repeat(SSE_MAX_BYTES / 2) + "\n";
    p.push(bytes(half));
    expect(() => p.push(bytes(half))).toThrow(SseOverflowError);
    const q = createSseFrameParser(() => {});
    expect(() => q.push(bytes("x".repeat(SSE_MAX_BYTES + 1)))).toThrow(SseOverflowError);
  });
});

describe("buildVoiceRealtimeBody", () => {
  const base = { networkId: " n ", alias: "writer", nodeId: "node-1", text: " 看日志 " };
  it("keeps the last 12 turns, each cut to 600 characters", () => {
    const turns = Array.from({ length: 13 }, (_, i) => ({ role: i % 2 ? ("assistant" as const) : ("user" as const), text: `${i}` + "长".repeat(700) }));
    const body = buildVoiceRealtimeBody({ ...base, turns })!;
    const kept = body.turns as Array<{ text: string }>;
    expect(kept.length).toBe(12);
    expect(kept[0].text.startsWith("1")).toBe(true);
    expect([...kept[0].text].length).toBe(600);
    expect(body).toMatchObject({ network_id: "n", text: "看日志" });
  });
  it.each([
    ["dreq_abc:1-2.x", true],
    ["a/b", false],
    ["x".repeat(97), false],
  ])("request id %s kept: %s", (id, kept) => {
    expect("client_request_id" in buildVoiceRealtimeBody({ ...base, clientRequestId: id })!).toBe(kept);
  });
  it("refuses a missing field", () => {
    expect(buildVoiceRealtimeBody({ ...base, nodeId: " " })).toBeNull();
  });
});
