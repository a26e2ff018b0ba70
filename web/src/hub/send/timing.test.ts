import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { setLanguagePreference } from "#/i18n/translate";
import {
  clearSendTimings,
  clockOffsetFrom,
  formatDuration,
  formatSendTiming,
  recentSendTimings,
  recordSendBubble,
  recordSendTiming,
  sendTimingRow,
  subscribeSendTimings,
  type SendTiming,
} from "./timing";

const base: SendTiming = {
  at: 1000,
  requestId: "dreq_1",
  identity: "cache",
  sinceDreqMs: 12.4,
  identityMs: 0,
  headersMs: 150.6,
  bodyMs: null,
  totalMs: 1250,
  outcome: "error",
  status: 500,
  clockOffsetMs: null,
  inflightAtSend: 2,
  requestsLastMinute: 9,
  error: null,
};

let info: ReturnType<typeof vi.spyOn>;
beforeEach(() => {
  clearSendTimings();
  info = vi.spyOn(console, "info").mockImplementation(() => {});
});
afterEach(() => info.mockRestore());

describe("send timing", () => {
  it("writes one line, credentials redacted before the cut", () => {
    const error = "fetch http://hub/x?token=utsv_abcdefghijkl failed " + "x".repeat(200);
    const line = formatSendTiming({ ...base, error, bubble: { state: "sent", sinceDreqMs: 400 } });
    expect(line).toBe(
      "[ravo-chat] send_timing req=dreq_1 outcome=error status=500 identity=cache since_dreq_ms=12 identity_ms=0 " +
        "headers_ms=151 body_ms=- total_ms=1250 clock_offset_ms=- inflight=2 req_60s=9 bubble=sent bubble_since_dreq_ms=400 " +
        `error=${JSON.stringify(("fetch http://hub/x?token=*** failed " + "x".repeat(200)).slice(0, 160))}`,
    );
  });

  it.each([
    [999, "999 ms"],
    [999.6, "1000 ms"],
    [1000, "1.0 s"],
    [12345, "12.3 s"],
    [null, "—"],
  ])("d(%s) = %s", (ms, text) => expect(formatDuration(ms)).toBe(text));

  it.each([
    [1999, false],
    [2000, true],
    [-2000, true],
  ])("clock offset %i warns: %s", (offset, warned) => {
    const row = sendTimingRow({ ...base, outcome: "ok", status: 200, totalMs: 100, clockOffsetMs: offset });
    expect(row.value.includes("⚠")).toBe(warned);
    expect(row.warn).toBe(warned);
  });

  it("renders the diagnostics row", () => {
    setLanguagePreference("zh");
    expect(sendTimingRow({ ...base, bubble: { state: "queued", sinceDreqMs: 2500 } })).toEqual({
      label: "最近一次发送",
      value:
        "失败 HTTP 500 · 点发送→开始发 12 ms · 身份(cache) 0 ms · 响应头 151 ms · 响应体 — · 合计 1.3 s · 气泡未送达于 2.5 s" +
        " · 当时在途请求 2 个 / 近 1 分钟 9 个",
      warn: true,
    });
    expect(sendTimingRow({ ...base, outcome: "ok", status: null, totalMs: 3001 }).value.startsWith("成功 HTTP ?")).toBe(true);
    setLanguagePreference("system");
  });

  it("keeps the 20 newest, replaces a record of the same send and ignores a throwing listener", () => {
    const heard = vi.fn();
    const offBad = subscribeSendTimings(() => {
      throw new Error("listener");
    });
    const off = subscribeSendTimings(heard);
    for (let i = 0; i < 22; i++) recordSendTiming({ ...base, requestId: `dreq_${i}` });
    recordSendTiming({ ...base, requestId: "dreq_21", outcome: "ok" });
    const list = recentSendTimings();
    expect(list).toHaveLength(20);
    expect(list.filter((r) => r.requestId === "dreq_21")).toHaveLength(1);
    expect(list[0].outcome).toBe("ok");
    expect(heard).toHaveBeenCalledTimes(23);
    off();
    offBad();
  });

  it("adds a bubble to its record, and logs one without a record", () => {
    const id = "dreq_" + (5000).toString(16).padStart(12, "0") + "0".repeat(20);
    recordSendTiming({ ...base, requestId: id });
    recordSendBubble(id, "sent", 5600);
    expect(recentSendTimings()[0].bubble).toEqual({ state: "sent", sinceDreqMs: 600 });
    recordSendBubble("other", "sent", 1);
    expect(info).toHaveBeenLastCalledWith("[ravo-chat] send_bubble req=other bubble=sent bubble_since_dreq_ms=-");
  });

  it.each([
    ["Thu, 01 Jan 2026 00:00:10 GMT", Date.UTC(2026, 0, 1), Date.UTC(2026, 0, 1) + 1001, 9499],
    ["not a date", 0, 10, null],
    [null, 0, 10, null],
  ])("clock offset from %j", (header, sentAt, headersAt, offset) => {
    expect(clockOffsetFrom(header, sentAt, headersAt)).toBe(offset);
  });
});
