// An OpenCode session's context fill: the label beside a session and the
// ring of the node view. Both read the same rounded, clamped percent but
// warn at different points.

export interface ContextUsage {
  observedAt?: number;
  contextTokens?: number;
  contextLimit?: number;
  sessionInput?: number;
  sessionOutput?: number;
  sessionCacheRead?: number;
  costUsd?: number;
}

export type Tone = "healthy" | "warning" | "critical";

type Obj = Record<string, unknown>;
const isObj = (v: unknown): v is Obj => typeof v === "object" && v !== null && !Array.isArray(v);
const FIELDS = [
  ["observed_at", "observedAt"],
  ["context_tokens", "contextTokens"],
  ["context_limit", "contextLimit"],
  ["session_input", "sessionInput"],
  ["session_output", "sessionOutput"],
  ["session_cache_read", "sessionCacheRead"],
  ["cost_usd", "costUsd"],
] as const;

function readUsage(raw: unknown): ContextUsage | null {
  if (!isObj(raw)) return null;
  const out: ContextUsage = {};
  let any = false;
  for (const [from, to] of FIELDS) {
    const v = raw[from];
    if (typeof v === "number" && Number.isFinite(v) && v >= 0) {
      out[to] = v;
      any = true;
    }
  }
  return any ? out : null;
}

export function extractContextUsage(session: unknown): ContextUsage | null {
  if (!isObj(session)) return null;
  const snapshot = isObj(session.config_snapshot) ? session.config_snapshot : {};
  return readUsage(session.context_usage) ?? readUsage(session.opencode_usage) ?? readUsage(snapshot.context_usage) ?? readUsage(snapshot.opencode_usage);
}

function percentOf(usage: ContextUsage | null): number | null {
  if (!usage || usage.contextTokens === undefined || !usage.contextLimit || usage.contextLimit <= 0) return null;
  return Math.min(100, Math.max(0, Math.round((usage.contextTokens / usage.contextLimit) * 100)));
}

export function formatOpencodeContext(usage: ContextUsage | null): { text: string; tone: Tone; percent: number } | null {
  const percent = percentOf(usage);
  if (percent === null) return null;
  const tone: Tone = percent >= 85 ? "critical" : percent >= 65 ? "warning" : "healthy";
  return { text: `上下文 ${usage!.contextTokens} / ${usage!.contextLimit} · ${percent}%`, tone, percent };
}

export function computeContextRingState(usage: ContextUsage | null): { percent: number; tone: Tone } | null {
  const percent = percentOf(usage);
  if (percent === null) return null;
  return { percent, tone: percent > 90 ? "critical" : percent > 75 ? "warning" : "healthy" };
}

const CONTEXT_RUNTIMES = /opencode|claude|codex/i;

// "unsupported": a runtime that reports no context, or none named but a
// quota snapshot instead; otherwise "empty" until data arrives.
export function contextSupport(runtime: string | undefined, hasQuota: boolean, usage: ContextUsage | null): "unsupported" | "empty" | "data" {
  if (runtime ? !CONTEXT_RUNTIMES.test(runtime) : hasQuota) return "unsupported";
  return usage ? "data" : "empty";
}
