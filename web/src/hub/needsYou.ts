// The needs-you read: conditional (a 304 reuses the last snapshot without
// reading a body), and remembered as unsupported per account, so one
// account's refusal never hides the panel of another on the same Hub.
import { parseNeedsYouPayload, type NeedsYouKind, type NeedsYouSnapshot, NEEDS_YOU_DEFAULT_LIMIT } from "#/features/needsYou/model";
import { conditionalReads } from "./conditional";
import { hubHeaders, type HubConfig } from "./config";
import { appFetch } from "./http";
import { hubPath } from "./path";
import { withAbortTimer } from "./timers";

export type NeedsYouResult =
  | { kind: "ok"; snapshot: NeedsYouSnapshot }
  | { kind: "not_modified"; snapshot: NeedsYouSnapshot }
  | { kind: "unsupported" }
  | { kind: "kind_unsupported" };

export const clampNeedsYouLimit = (n: unknown): number =>
  typeof n === "number" && Number.isFinite(n) ? Math.min(50, Math.max(1, Math.floor(n))) : NEEDS_YOU_DEFAULT_LIMIT;

export const needsYouPath = (networkId: string, limit: unknown, kind?: NeedsYouKind | null) =>
  hubPath(["api", "needs-you"], { network_id: networkId, limit: clampNeedsYouLimit(limit), kind: kind || undefined });

const unsupported = new Set<string>();
const kindUnsupported = new Set<string>();
export const needsYouScope = (cfg: Pick<HubConfig, "serverUrl">, userId: string) => cfg.serverUrl + "\u0000" + userId;
export const needsYouUnsupported = (scope: string) => unsupported.has(scope);
export const needsYouKindUnsupported = (scope: string) => kindUnsupported.has(scope);
export function forgetNeedsYouSupport(): void {
  unsupported.clear();
  kindUnsupported.clear();
}

export async function fetchNeedsYou(
  cfg: HubConfig,
  opts: { userId: string; networkId: string; limit?: number; kind?: NeedsYouKind | null; signal?: AbortSignal; fetch?: typeof appFetch },
): Promise<NeedsYouResult> {
  const scope = needsYouScope(cfg, opts.userId);
  if (unsupported.has(scope)) return { kind: "unsupported" };
  const kind = opts.kind && !kindUnsupported.has(scope) ? opts.kind : null;
  const path = needsYouPath(opts.networkId, opts.limit ?? NEEDS_YOU_DEFAULT_LIMIT, kind);
  const timer = withAbortTimer(undefined, opts.signal);
  let response: Response;
  try {
    response = await (opts.fetch ?? appFetch)(cfg.serverUrl + path, {
      method: "GET",
      headers: { ...hubHeaders(cfg), Accept: "application/json", ...conditionalReads.headers(cfg, path) },
      signal: timer.signal,
    });
  } finally {
    timer.done();
  }
  if (response.status === 304) {
    const stored = conditionalReads.getParsed(cfg, path)?.value as NeedsYouSnapshot | undefined;
    if (stored) return { kind: "not_modified", snapshot: stored };
    const storedText = await conditionalReads.readText(cfg, path, response);
    const again = storedText === null ? null : parseSafely(storedText);
    if (again) return { kind: "not_modified", snapshot: again };
    throw new Error("HTTP 304 without a stored snapshot");
  }
  if (response.status === 400 && kind) {
    kindUnsupported.add(scope);
    return { kind: "kind_unsupported" };
  }
  if (response.status === 404 || response.status === 501 || response.status === 403) {
    unsupported.add(scope);
    return { kind: "unsupported" };
  }
  if (!response.ok) throw new Error(`HTTP ${response.status}`);
  const body = await conditionalReads.readText(cfg, path, response);
  const snapshot = body === null ? null : parseSafely(body);
  if (!snapshot) {
    unsupported.add(scope);
    return { kind: "unsupported" };
  }
  conditionalReads.setParsed(cfg, path, snapshot);
  return { kind: "ok", snapshot };
}

function parseSafely(text: string): NeedsYouSnapshot | null {
  try {
    return parseNeedsYouPayload(JSON.parse(text));
  } catch {
    return null;
  }
}
