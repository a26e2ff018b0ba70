// Following an Antigravity login request to its end through the Hub's
// request results. Transient failures are read again; the first answer that
// is no longer pending ends the wait.
import type { HubConfig } from "#/hub/config";
import { fetchAgyLoginResult } from "#/hub/nodeOps";
import type { ToolOutcome } from "#/hub/tools";
import { AGY_RESULT_INTERVAL_MS, AGY_RESULT_MAX_WAIT_MS, type AgyResult } from "./login";

export interface WaitDeps {
  read(requestId: string): Promise<ToolOutcome>;
  sleep(ms: number, signal?: AbortSignal): Promise<void>;
  now(): number;
}

export type WaitOutcome = { ok: true; result: AgyResult } | { ok: false; error: string };

const isRecord = (v: unknown): v is Record<string, unknown> => typeof v === "object" && v !== null && !Array.isArray(v);

export async function waitForAgyResult(requestId: string, deps: WaitDeps, signal?: AbortSignal): Promise<WaitOutcome> {
  const start = deps.now();
  for (;;) {
    if (signal?.aborted) return { ok: false, error: "cancelled" };
    const outcome = await deps.read(requestId);
    if (outcome.kind === "unsupported") return { ok: false, error: outcome.error || "unknown tool" };
    if (outcome.kind === "error" && !outcome.transient) return { ok: false, error: outcome.error };
    if (outcome.kind === "payload") {
      const payload = outcome.payload;
      if (!isRecord(payload)) return { ok: false, error: "未返回兼容的响应" };
      if (payload.ok === false || (typeof payload.error === "string" && payload.error)) return { ok: false, error: String(payload.error ?? "failed") };
      if (payload.status !== "pending" && payload.status !== "in_progress") return { ok: true, result: payload as AgyResult };
    }
    if (deps.now() - start + AGY_RESULT_INTERVAL_MS > AGY_RESULT_MAX_WAIT_MS) return { ok: false, error: "timeout" };
    await deps.sleep(AGY_RESULT_INTERVAL_MS, signal);
  }
}

export const agyWaitDeps = (cfg: HubConfig): WaitDeps => ({
  read: (rid) => fetchAgyLoginResult(cfg, rid),
  sleep: (ms, signal) =>
    new Promise((resolve) => {
      const timer = setTimeout(resolve, ms);
      signal?.addEventListener("abort", () => {
        clearTimeout(timer);
        resolve();
      });
    }),
  now: () => Date.now(),
});
