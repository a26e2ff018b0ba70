import { ListenerSet } from "#/platform/listenerSet";
import { pageStorage, readStoredJson, writeStored, type KeyValueStore } from "#/platform/storage";

export const ONBOARDING_KEY = "ravo_onboarding_funnel_v1";
const MAX_EVENTS = 100;
const MAX_PENDING = 64;
const MAX_FIRST_REPLY_MS = 86400000;

const STAGES = ["app_started", "runtime_ready", "node_created", "starter_task_sent", "first_reply_received"] as const;
const OUTCOMES = ["ok", "failed", "skipped", "timeout", "offline"] as const;
const RUNTIMES = [
  "claude-agent-sdk",
  "claude-code-cli",
  "codex-app-server",
  "codex-sdk",
  "opencode-cli",
  "grok-build-acp",
  "grok-build-cli",
  "antigravity-acp",
] as const;

export type OnboardingStage = (typeof STAGES)[number];
export type ClientOs = "windows" | "macos" | "ios" | "android" | "harmony" | "linux" | "web" | "unknown";

export interface OnboardingEvent {
  stage: OnboardingStage;
  outcome: (typeof OUTCOMES)[number];
  os: ClientOs;
  runtime: string;
  atMs: number;
  first_reply_ms?: number;
  source?: "starter_cta" | "manual";
}

export function normaliseOs(value: unknown): ClientOs {
  const s = typeof value === "string" ? value.trim().toLowerCase() : "";
  if (s === "win32" || s === "windows" || s.includes("windows") || s.includes("win64") || s.includes("win32")) return "windows";
  if (s === "darwin" || s === "macos" || s === "mac" || s.includes("mac os") || s.includes("macintosh") || s.includes("darwin")) return "macos";
  if (s === "ios" || s.includes("iphone") || s.includes("ipad")) return "ios";
  if (s.includes("android")) return "android";
  if (s === "harmony" || s === "harmonyos" || s.includes("harmony")) return "harmony";
  if (s.includes("linux")) return "linux";
  if (s === "web") return "web";
  return "unknown";
}

export function detectClientOs(hint: unknown, nav: { userAgent?: string; platform?: string } = globalThis.navigator ?? {}): ClientOs {
  const fromHint = normaliseOs(hint);
  if (fromHint !== "unknown" && fromHint !== "web") return fromHint;
  const fromAgent = normaliseOs(nav.userAgent);
  if (fromAgent !== "unknown") return fromAgent;
  const fromPlatform = normaliseOs(nav.platform);
  return fromPlatform !== "unknown" ? fromPlatform : fromHint;
}

export function normaliseEvent(raw: Partial<OnboardingEvent> & Record<string, unknown>, now: number): OnboardingEvent | null {
  if (!(STAGES as readonly unknown[]).includes(raw.stage)) return null;
  const event: OnboardingEvent = {
    stage: raw.stage as OnboardingStage,
    outcome: (OUTCOMES as readonly unknown[]).includes(raw.outcome) ? (raw.outcome as OnboardingEvent["outcome"]) : "ok",
    os: normaliseOs(raw.os),
    runtime: (RUNTIMES as readonly unknown[]).includes(raw.runtime) ? (raw.runtime as string) : "unknown",
    atMs: typeof raw.atMs === "number" && Number.isFinite(raw.atMs) && raw.atMs >= 0 ? Math.round(raw.atMs) : now,
  };
  if (typeof raw.first_reply_ms === "number" && Number.isFinite(raw.first_reply_ms)) {
    event.first_reply_ms = Math.min(MAX_FIRST_REPLY_MS, Math.max(0, Math.round(raw.first_reply_ms)));
  }
  if (raw.source === "starter_cta" || raw.source === "manual") event.source = raw.source;
  return event;
}

interface PendingSend {
  atMs: number;
  os: ClientOs;
  runtime: string;
  source?: "starter_cta" | "manual";
}

export class OnboardingLog {
  private readonly onceKeys = new Set<string>();
  private readonly pending = new Map<string, PendingSend>();
  private readonly replied = new Set<string>();
  private readonly listeners = new ListenerSet();

  constructor(
    private readonly storage: () => KeyValueStore | null = pageStorage,
    private readonly now: () => number = Date.now,
  ) {}

  events(): OnboardingEvent[] {
    const v = readStoredJson(ONBOARDING_KEY, this.storage());
    return Array.isArray(v) ? v : [];
  }

  subscribe(l: () => void): () => void {
    return this.listeners.add(l);
  }

  record(raw: Partial<OnboardingEvent> & Record<string, unknown>): OnboardingEvent | undefined {
    const event = normaliseEvent(raw, this.now());
    if (!event) return undefined;
    writeStored(ONBOARDING_KEY, JSON.stringify([...this.events(), event].slice(-MAX_EVENTS)), this.storage());
    this.listeners.notify();
    return event;
  }

  recordOnce(key: string, raw: Partial<OnboardingEvent> & Record<string, unknown>): OnboardingEvent | undefined {
    if (this.onceKeys.has(key)) return undefined;
    this.onceKeys.add(key);
    return this.record(raw);
  }

  markFirstMessageSent(key: string, send: { os?: string; runtime?: string; nowMs?: number; source?: "starter_cta" | "manual" }): boolean {
    if (this.pending.has(key) || this.replied.has(key)) return false;
    const atMs = send.nowMs ?? this.now();
    if (this.pending.size >= MAX_PENDING) this.pending.delete(this.pending.keys().next().value as string);
    const entry: PendingSend = { atMs, os: normaliseOs(send.os), runtime: send.runtime ?? "unknown" };
    if (send.source) entry.source = send.source;
    this.pending.set(key, entry);
    if (send.source === "starter_cta") this.record({ stage: "starter_task_sent", os: entry.os, runtime: entry.runtime, atMs, source: send.source });
    return true;
  }

  hasPendingFirstReply(key: string): boolean {
    return this.pending.has(key);
  }

  recordFirstReplyReceived(key: string, reply: { nowMs?: number; os?: string; runtime?: string; outcome?: string }): OnboardingEvent | undefined {
    const send = this.pending.get(key);
    if (!send) return undefined;
    this.pending.delete(key);
    this.replied.add(key);
    const at = reply.nowMs ?? this.now();
    const os = normaliseOs(reply.os);
    const runtime = reply.runtime && (RUNTIMES as readonly string[]).includes(reply.runtime) ? reply.runtime : send.runtime;
    return this.record({
      stage: "first_reply_received",
      outcome: reply.outcome as OnboardingEvent["outcome"],
      os: os !== "unknown" ? os : send.os,
      runtime,
      atMs: at,
      first_reply_ms: at - send.atMs,
      source: send.source,
    });
  }

  summary() {
    const groups = new Map<string, { os: string; runtime: string; stages: Record<string, number>; times: number[] }>();
    for (const e of this.events()) {
      const key = `${e.os}\u0000${e.runtime}`;
      let g = groups.get(key);
      if (!g) groups.set(key, (g = { os: e.os, runtime: e.runtime, stages: {}, times: [] }));
      g.stages[e.stage] = (g.stages[e.stage] ?? 0) + 1;
      if (typeof e.first_reply_ms === "number") g.times.push(e.first_reply_ms);
    }
    return [...groups.values()].map((g) => ({
      os: g.os,
      runtime: g.runtime,
      stages: g.stages,
      firstReplyCount: g.times.length,
      latestFirstReplyMs: g.times.length ? g.times[g.times.length - 1] : null,
      medianFirstReplyMs: median(g.times),
    }));
  }
}

export function median(values: number[]): number | null {
  if (values.length === 0) return null;
  const s = [...values].sort((a, b) => a - b);
  const mid = s.length >> 1;
  return s.length % 2 ? s[mid] : Math.round((s[mid - 1] + s[mid]) / 2);
}

export const onboardingLog = new OnboardingLog();
