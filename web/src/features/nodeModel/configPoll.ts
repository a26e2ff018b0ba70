// Reads a node's config again until a judge says the write was taken, was
// refused, or the waits ran out. The reads are chained: each wait starts
// when the previous read ended, so a slow Hub never gets overlapping reads.
export type PollJudgement = "done" | "failed" | "wait";

export interface ConfigPollDeps<C> {
  read: () => Promise<C | null>;
  sleep: (ms: number, signal?: AbortSignal) => Promise<void>;
  now: () => number;
}

export interface ConfigPollPlan<C> {
  // The wait before each read (a leading 0 reads at once), then `everyMs`
  // until `maxReads` reads or `maxMs` have passed.
  delays: readonly number[];
  everyMs?: number;
  maxReads?: number;
  maxMs?: number;
  judge: (read: C | null) => PollJudgement;
  onRead?: (read: C | null, reads: number, elapsedMs: number) => void;
}

export type PollEnd<C> = { kind: "done" | "failed"; read: C | null; reads: number } | { kind: "timeout"; read: C | null; reads: number } | { kind: "aborted"; reads: number };

export class ConfigPollRunner<C> {
  constructor(private readonly deps: ConfigPollDeps<C>) {}

  async run(plan: ConfigPollPlan<C>, signal?: AbortSignal): Promise<PollEnd<C>> {
    const started = this.deps.now();
    let reads = 0;
    let last: C | null = null;
    const maxReads = plan.maxReads ?? plan.delays.length;
    for (;;) {
      if (reads >= maxReads) return { kind: "timeout", read: last, reads };
      const wait = reads < plan.delays.length ? plan.delays[reads] : plan.everyMs;
      if (wait === undefined) return { kind: "timeout", read: last, reads };
      if (plan.maxMs !== undefined && this.deps.now() - started + wait > plan.maxMs) return { kind: "timeout", read: last, reads };
      if (wait > 0) await this.deps.sleep(wait, signal);
      if (signal?.aborted) return { kind: "aborted", reads };
      try {
        last = await this.deps.read();
      } catch {
        last = null;
      }
      reads += 1;
      if (signal?.aborted) return { kind: "aborted", reads };
      plan.onRead?.(last, reads, this.deps.now() - started);
      const verdict = plan.judge(last);
      if (verdict !== "wait") return { kind: verdict, read: last, reads };
    }
  }
}

export const RESTART_POLL_MS = 3000;
export const RESTART_MAX_POLLS = 30;
export const RESTART_TIMEOUT_MS = 90000;
export const VARIANT_POLL_MS = 3000;
export const VARIANT_MAX_POLLS = 50;
export const VARIANT_TIMEOUT_MS = 150000;
export const HOT_REREAD_DELAYS_MS = [300, 300, 300] as const;
export const COMPOSER_CONFIG_FRESHNESS_MS = 35000;
export const VARIANT_CONFIRM_RETRY_DELAYS_MS = [300, 1200, 1500, 1500, 1500, 2000, 2000, 2000] as const;
export const MODEL_CONFIRM_HOT_POLL_DELAYS_MS = [0, 350, 750, 1200, 1500] as const;
export const AGENT_CONFIRM_POLL_DELAYS_MS = [0, 350, 750, 1200, 1500] as const;
