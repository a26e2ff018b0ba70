// The request of every vault and grant call: the network in the query when
// the account has one, the caller's signal beside the timer, and a failure
// that is a value, never a throw.
import type { HubConfig } from "#/hub/config";
import type { Doc } from "#/hub/doc";
import { friendlyNetworkErrorText } from "#/hub/errors";
import { hubJsonCall, type JsonCallReply } from "#/hub/jsonCall";
import { hubPath, type QueryValue } from "#/hub/path";
import { redactSecrets } from "#/platform/redact";

export type { Doc } from "#/hub/doc";
export { isObject } from "#/hub/doc";
export type Answered = { status: number; body: Doc | null };
export type Thrown = { thrown: string; timedOut?: boolean };

export const text = (v: unknown): string | undefined => (typeof v === "string" && v !== "" ? v : undefined);
export const ok2xx = (status: number) => status >= 200 && status < 300;

export interface SecretCallOptions {
  signal?: AbortSignal | null;
  timeoutMs?: number;
  query?: Record<string, QueryValue>;
  body?: Doc;
}

export function secretCall(cfg: HubConfig, method: string, segments: ReadonlyArray<string | number>, options: SecretCallOptions = {}): Promise<JsonCallReply> {
  const query: Record<string, QueryValue> = { network_id: cfg.networkId || undefined, ...options.query };
  return hubJsonCall(cfg, method, hubPath(segments, query), options.body, { signal: options.signal, timeoutMs: options.timeoutMs });
}

export const wasThrown = (raw: JsonCallReply): raw is Thrown => "thrown" in raw;

// What a person reads for a request that never got an answer.
export function friendlyFailure(raw: Thrown, fallback?: string): string {
  const cause = raw.timedOut ? Object.assign(new Error(raw.thrown), { name: "AbortError" }) : new Error(raw.thrown);
  return friendlyNetworkErrorText(cause, fallback);
}

// A message the Hub wrote may quote what was sent: shown only redacted.
export const hubMessage = (body: Doc | null): string | undefined => {
  const m = text(body?.message);
  return m === undefined ? undefined : redactSecrets(m);
};
