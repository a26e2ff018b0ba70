import { describe, expect, it } from "vitest";
import { realtimeFallsBack, streamVoiceRealtime, VoiceRealtimeError, type RealtimeDispatch, type RealtimeSentence } from "./voiceRealtime";

const cfg = { serverUrl: "https://hub.example", token: "tok", networkId: "net" };
const body = { network_id: "net", alias: "writer", node_id: "n1", text: "看日志", turns: [] };

function streamOf(chunks: string[]): Response {
  const enc = new TextEncoder();
  return new Response(
    new ReadableStream({
      start(c) {
        for (const ch of chunks) c.enqueue(enc.encode(ch));
        c.close();
      },
    }),
    { status: 200, headers: { "Content-Type": "text/event-stream" } },
  );
}

describe("streamVoiceRealtime", () => {
  it("hands over sentences split across chunks, the dispatch and the done event", async () => {
    const sentences: RealtimeSentence[] = [];
    const dispatched: RealtimeDispatch[] = [];
    let sent: RequestInit | undefined;
    const done = await streamVoiceRealtime(cfg, body, { onSentence: (s) => sentences.push(s), onTaskDispatched: (d) => dispatched.push(d) }, {
      fetchImpl: async (_url, init) => {
        sent = init;
        return streamOf([
          'event: sentence\ndata: {"index":0,"text":"好的，',
          '我看一下。"}\n\nevent: task_dispatched\ndata: {"task_id":"t9","status":"queued"}\n\n',
          'event: sentence\r\ndata: {"index":1,"text":"已经交给它了。"}\r\n\r\n',
          'event: done\ndata: {"model":"m","provider":"p","sentences":2,"dispatched":true,"task_id":"t9"}\n\n',
        ]);
      },
    });
    expect(sentences).toEqual([
      { index: 0, text: "好的，我看一下。" },
      { index: 1, text: "已经交给它了。" },
    ]);
    expect(dispatched).toMatchObject([{ task_id: "t9", status: "queued" }]);
    expect(done).toMatchObject({ sentences: 2, dispatched: true, task_id: "t9" });
    expect((sent?.headers as Record<string, string>).Accept).toBe("text/event-stream");
  });

  it.each([
    [404, {}, "unsupported"],
    [503, {}, "realtime_model_unconfigured"],
    [429, {}, "rate_limited"],
    [403, {}, "permission_denied"],
    [500, { error: "provider_unavailable" }, "provider_unavailable"],
    [502, {}, "http_502"],
  ])("status %i gives %s", async (status, reply, code) => {
    const run = streamVoiceRealtime(cfg, body, {}, { fetchImpl: async () => new Response(JSON.stringify(reply), { status }) });
    await expect(run).rejects.toEqual(new VoiceRealtimeError(code));
  });

  it("a stream that ends without its done event, or with a line past the bound, failed", async () => {
    await expect(streamVoiceRealtime(cfg, body, {}, { fetchImpl: async () => streamOf(['event: sentence\ndata: {"index":0,"text":"半句"}\n\n']) })).rejects.toEqual(new VoiceRealtimeError("stream_failed"));
    const huge = "data: " + "x".repeat(1024 * 1024 + 10);
    await expect(streamVoiceRealtime(cfg, body, {}, { fetchImpl: async () => streamOf([huge]) })).rejects.toEqual(new VoiceRealtimeError("stream_failed"));
  });

  it("refuses without credentials or a body, and an abort answers null", async () => {
    await expect(streamVoiceRealtime({ ...cfg, token: "" }, body, {})).rejects.toEqual(new VoiceRealtimeError("permission_denied"));
    await expect(streamVoiceRealtime(cfg, null, {})).rejects.toEqual(new VoiceRealtimeError("invalid_input"));
    const controller = new AbortController();
    controller.abort();
    expect(await streamVoiceRealtime(cfg, body, {}, { signal: controller.signal, fetchImpl: async () => Promise.reject(new DOMException("aborted", "AbortError")) })).toBeNull();
  });

  it("falls back to an ordinary task only for the reasons that say the endpoint cannot serve", () => {
    expect(["unsupported", "realtime_model_unconfigured", "provider_unavailable"].every(realtimeFallsBack)).toBe(true);
    expect(["rate_limited", "permission_denied", "network", "stream_failed"].some(realtimeFallsBack)).toBe(false);
  });
});
