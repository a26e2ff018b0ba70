// What the two Hub event streams share on every transport: the reported
// states, the reconnect back-off and the framing of event blocks.

export type StreamState = "connecting" | "connected" | "disconnected";
export type StreamEvent = Record<string, unknown>;

export interface StreamHandlers {
  onEvent(event: StreamEvent): void;
  onState?(state: StreamState, error?: string): void;
}

export type CloseStream = () => void;

export const RECONNECT_MIN_MS = 2000;
export const RECONNECT_MAX_MS = 30000;
export const XHR_SSE_RECYCLE_CHARS = 1000000;

export const nextBackoffMs = (ms: number): number => Math.min(2 * Math.max(ms, RECONNECT_MIN_MS), RECONNECT_MAX_MS);

// The delay before the next reconnect; it doubles after each use and starts
// again from the minimum once the stream says it is connected.
export class Backoff {
  private ms = RECONNECT_MIN_MS;

  take(): number {
    const current = this.ms;
    this.ms = nextBackoffMs(current);
    return current;
  }

  reset(): void {
    this.ms = RECONNECT_MIN_MS;
  }
}

export interface Timers {
  setTimeout(fn: () => void, ms: number): unknown;
  clearTimeout(handle: unknown): void;
}

export const globalTimers: Timers = {
  setTimeout: (fn, ms) => globalThis.setTimeout(fn, ms),
  clearTimeout: (handle) => globalThis.clearTimeout(handle as ReturnType<typeof setTimeout>),
};

// A block that is not a JSON object is kept, marked, for whoever wants to see it.
export function parseEventData(text: string): StreamEvent {
  try {
    const value: unknown = JSON.parse(text);
    if (typeof value === "object" && value !== null && !Array.isArray(value)) return value as StreamEvent;
  } catch {
    // Falls through to the marked form.
  }
  return { type: "unknown", _raw: text };
}

function blockData(block: string): string | null {
  const kept: string[] = [];
  for (const line of block.split("\n")) {
    if (line.startsWith(":")) continue;
    if (line.startsWith("data:")) kept.push(line.replace(/^data:\s?/, ""));
  }
  return kept.length === 0 ? null : kept.join("\n");
}

// `text` is the carried rest plus what arrived since; CR LF is folded over
// both together so a pair split across two chunks still counts.
export function takeSseJsonPayloads(text: string, foldCrLf = false): { payloads: StreamEvent[]; rest: string } {
  const input = foldCrLf ? text.replace(/\r\n/g, "\n") : text;
  const pieces = input.split("\n\n");
  const rest = pieces.pop() ?? "";
  const payloads: StreamEvent[] = [];
  for (const block of pieces) {
    const data = blockData(block);
    if (data !== null) payloads.push(parseEventData(data));
  }
  return { payloads, rest };
}
