import { registerTranslations, t } from "#/i18n/translate";
import { redactSecrets } from "#/platform/redact";
import { dreqCreatedAt } from "./requestId";

export const SEND_TIMINGS_KEPT = 20;
const SLOW_SEND_MS = 3000;
const CLOCK_WARN_MS = 2000;

export type SendIdentitySource = "cfg" | "cache" | "background" | "lookup";
export type SendOutcome = "ok" | "timeout" | "error";

export interface SendTiming {
  at: number;
  requestId: string;
  identity: SendIdentitySource;
  sinceDreqMs: number | null;
  identityMs: number | null;
  headersMs: number | null;
  bodyMs: number | null;
  totalMs: number | null;
  outcome: SendOutcome;
  status: number | null;
  clockOffsetMs: number | null;
  inflightAtSend: number | null;
  requestsLastMinute: number | null;
  error: string | null;
  bubble?: { state: string; sinceDreqMs: number | null };
}

registerTranslations({
  "sendTiming.label": ["最近一次发送", "Last send"],
  "sendTiming.ok": ["成功 HTTP {status}", "Sent HTTP {status}"],
  "sendTiming.timeout": ["超时", "Timed out"],
  "sendTiming.failed": ["失败", "Failed"],
  "sendTiming.failedStatus": ["失败 HTTP {status}", "Failed HTTP {status}"],
  "sendTiming.phases": [
    " · 点发送→开始发 {since} · 身份({identity}) {identityMs} · 响应头 {headers} · 响应体 {body} · 合计 {total}",
    " · click→start {since} · identity ({identity}) {identityMs} · headers {headers} · body {body} · total {total}",
  ],
  "sendTiming.bubbleSent": [" · 气泡已送达于 {time}", " · bubble delivered at {time}"],
  "sendTiming.bubbleUnsent": [" · 气泡未送达于 {time}", " · bubble not delivered at {time}"],
  "sendTiming.load": [" · 当时在途请求 {inflight} 个 / 近 1 分钟 {lastMinute} 个", " · {inflight} requests in flight then / {lastMinute} in the last minute"],
  "sendTiming.clock": [" · ⚠ 本机时钟与 Hub 差 {offset}", " · ⚠ this machine's clock differs from the Hub's by {offset}"],
});

const records: SendTiming[] = [];
const listeners = new Set<(records: readonly SendTiming[]) => void>();

function notify(): void {
  const snapshot = recentSendTimings();
  for (const fn of [...listeners]) {
    try {
      fn(snapshot);
    } catch {
      // A broken listener must not break the send that is being recorded.
    }
  }
}

const num = (v: number | null | undefined) => (typeof v === "number" && Number.isFinite(v) ? String(Math.round(v)) : "-");
const val = (v: string | number | null | undefined) => (typeof v === "number" ? num(v) : v ? v : "-");

export function formatSendTiming(r: SendTiming): string {
  const items = [
    `[ravo-chat] send_timing req=${r.requestId}`,
    `outcome=${val(r.outcome)}`,
    `status=${num(r.status)}`,
    `identity=${val(r.identity)}`,
    `since_dreq_ms=${num(r.sinceDreqMs)}`,
    `identity_ms=${num(r.identityMs)}`,
    `headers_ms=${num(r.headersMs)}`,
    `body_ms=${num(r.bodyMs)}`,
    `total_ms=${num(r.totalMs)}`,
    `clock_offset_ms=${num(r.clockOffsetMs)}`,
    `inflight=${num(r.inflightAtSend)}`,
    `req_60s=${num(r.requestsLastMinute)}`,
  ];
  if (r.bubble) items.push(`bubble=${r.bubble.state}`, `bubble_since_dreq_ms=${num(r.bubble.sinceDreqMs)}`);
  // An exception text can quote a URL with a credential in it: redact before the cut.
  if (r.error) items.push(`error=${JSON.stringify(redactSecrets(r.error).slice(0, 160))}`);
  return items.join(" ");
}

export function recordSendTiming(record: SendTiming): void {
  const same = records.findIndex((r) => r.requestId === record.requestId && r.at === record.at);
  if (same >= 0) records.splice(same, 1);
  records.unshift(record);
  records.length = Math.min(records.length, SEND_TIMINGS_KEPT);
  console.info(formatSendTiming(record));
  notify();
}

export function recordSendBubble(requestId: string, state: string, now: number = Date.now()): void {
  const created = dreqCreatedAt(requestId);
  const sinceDreqMs = created === null ? null : now - created;
  const record = records.find((r) => r.requestId === requestId);
  if (!record) {
    console.info(`[ravo-chat] send_bubble req=${requestId} bubble=${state} bubble_since_dreq_ms=${num(sinceDreqMs)}`);
    return;
  }
  record.bubble = { state, sinceDreqMs };
  console.info(formatSendTiming(record));
  notify();
}

export const recentSendTimings = (): readonly SendTiming[] => records.map((r) => ({ ...r }));

export function subscribeSendTimings(listener: (records: readonly SendTiming[]) => void): () => void {
  listeners.add(listener);
  return () => listeners.delete(listener);
}

export function clearSendTimings(): void {
  records.length = 0;
}

export function clockOffsetFrom(dateHeader: string | null | undefined, sentAt: number, headersAt: number): number | null {
  if (!dateHeader) return null;
  const hub = Date.parse(dateHeader);
  return Number.isNaN(hub) ? null : hub - Math.round((sentAt + headersAt) / 2);
}

export const formatDuration = (x: number | null | undefined): string =>
  typeof x !== "number" || !Number.isFinite(x) ? "—" : x >= 1000 ? `${(x / 1000).toFixed(1)} s` : `${Math.round(x)} ms`;

export function sendTimingRow(r: SendTiming): { label: string; value: string; warn: boolean } {
  const outcome =
    r.outcome === "ok"
      ? t("sendTiming.ok", { status: r.status ?? "?" })
      : r.outcome === "timeout"
        ? t("sendTiming.timeout")
        : r.status !== null
          ? t("sendTiming.failedStatus", { status: r.status })
          : t("sendTiming.failed");
  let value =
    outcome +
    t("sendTiming.phases", {
      since: formatDuration(r.sinceDreqMs),
      identity: r.identity,
      identityMs: formatDuration(r.identityMs),
      headers: formatDuration(r.headersMs),
      body: formatDuration(r.bodyMs),
      total: formatDuration(r.totalMs),
    });
  if (r.bubble) {
    value += t(r.bubble.state === "sent" ? "sendTiming.bubbleSent" : "sendTiming.bubbleUnsent", {
      time: formatDuration(r.bubble.sinceDreqMs),
    });
  }
  if (r.inflightAtSend !== null && r.requestsLastMinute !== null) {
    value += t("sendTiming.load", { inflight: r.inflightAtSend, lastMinute: r.requestsLastMinute });
  }
  const clockWarn = r.clockOffsetMs !== null && Math.abs(r.clockOffsetMs) >= CLOCK_WARN_MS;
  if (clockWarn) value += t("sendTiming.clock", { offset: formatDuration(Math.abs(r.clockOffsetMs as number)) });
  const warn = r.outcome !== "ok" || (r.totalMs !== null && r.totalMs > SLOW_SEND_MS) || clockWarn;
  return { label: t("sendTiming.label"), value, warn };
}
