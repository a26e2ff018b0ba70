// The wizard's timed waits as one plain class: a first pass after a delay,
// each later one a fixed time after the previous pass has ended (a slow Hub
// never gets two at once), and no pass begun after the limit. A pass that
// throws is one pass lost; React only subscribes to what the pass reports.
export interface PassTiming {
  firstMs: number;
  passMs: number;
  limitMs: number;
}

export interface PassDeps {
  sleep(ms: number): Promise<void>;
  now(): number;
}

export type PassOutcome<T> = { kind: "done"; value: T } | { kind: "timeout" } | { kind: "cancelled" };

export class PassLoop<T> {
  private cancelled = false;
  constructor(
    private readonly timing: PassTiming,
    private readonly deps: PassDeps,
    // A settled value ends the wait; null asks for another pass.
    private readonly pass: () => Promise<T | null>,
  ) {}

  cancel(): void {
    this.cancelled = true;
  }

  async run(): Promise<PassOutcome<T>> {
    const start = this.deps.now();
    await this.deps.sleep(this.timing.firstMs);
    for (;;) {
      if (this.cancelled) return { kind: "cancelled" };
      try {
        const value = await this.pass();
        if (this.cancelled) return { kind: "cancelled" };
        if (value !== null) return { kind: "done", value };
      } catch {
        // Lost pass; the next one may answer.
      }
      if (this.deps.now() - start >= this.timing.limitMs) return { kind: "timeout" };
      await this.deps.sleep(this.timing.passMs);
      if (this.cancelled) return { kind: "cancelled" };
      if (this.deps.now() - start >= this.timing.limitMs) return { kind: "timeout" };
    }
  }
}
