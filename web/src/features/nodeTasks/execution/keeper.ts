// Keeps one view's execution counts fresh and honest. Reads are never
// cancelled; each takes a ticket before it starts, and only the newest
// ticket of the current scope may show its counts. Counts nobody refreshed
// for a while are taken down rather than shown stale.
import { readExecution, type ExecutionCounts, type ExecutionExpectation } from "./readExecution";
import { executionWake, StartedTasks } from "./wake";

export const EXECUTION_EXPIRY_MS = 45_000;
export const WAKE_DELAY_MS = 150;
export const WAKE_SPACING_MS = 1_000;

export interface KeeperClock {
  now(): number;
  setTimeout(fn: () => void, ms: number): unknown;
  clearTimeout(handle: unknown): void;
}

export const pageClock: KeeperClock = {
  now: () => Date.now(),
  setTimeout: (fn, ms) => globalThis.setTimeout(fn, ms),
  clearTimeout: (h) => globalThis.clearTimeout(h as ReturnType<typeof setTimeout>),
};

export interface KeeperScope extends ExecutionExpectation {
  // Everything the counts depend on (account, network, alias, active); it
  // may hold the token, so it is compared in memory and never stored.
  key: string;
  active: boolean;
}

export interface ExecutionTicket {
  readonly n: number;
  readonly scopeKey: string;
}

export type CountsOnlyRead = (expected: ExecutionExpectation) => Promise<unknown>;

const IDLE: KeeperScope = { key: "", active: false, networkId: "", target: null };

export class ExecutionKeeper {
  private scope: KeeperScope = IDLE;
  private nextTicket = 1;
  private appliedTicket = 0;
  private counts: ExecutionCounts | null = null;
  private expiryTimer: unknown = null;
  private wakeTimer: unknown = null;
  private readInFlight = false;
  private pendingWake = false;
  private lastCountsReadStart = Number.NEGATIVE_INFINITY;
  private started = new StartedTasks();
  private readonly listeners = new Set<() => void>();

  constructor(
    private readonly countsOnly: CountsOnlyRead,
    private readonly clock: KeeperClock = pageClock,
  ) {}

  setScope(next: KeeperScope): void {
    if (next.key === this.scope.key) return;
    this.scope = next;
    this.cancel("wakeTimer");
    this.readInFlight = false;
    this.pendingWake = false;
    this.started = new StartedTasks();
    this.show(null);
  }

  // Taken by every read before it starts.
  ticket(): ExecutionTicket {
    return { n: this.nextTicket++, scopeKey: this.scope.key };
  }

  // raw: the reply's execution object; null when the read failed, which
  // takes the counts down.
  apply(ticket: ExecutionTicket, raw: unknown): void {
    if (!this.scope.active || ticket.scopeKey !== this.scope.key || ticket.n <= this.appliedTicket) return;
    this.appliedTicket = ticket.n;
    const counts = raw === null ? null : readExecution(raw, this.scope, this.clock.now());
    this.show(counts);
    if (counts) this.expiryTimer = this.clock.setTimeout(() => this.expire(ticket.n), EXECUTION_EXPIRY_MS);
  }

  // A network event; a relevant one schedules a counts-only read.
  event(event: unknown): void {
    if (this.scope.active && executionWake(event, this.scope.target, this.started)) this.wake();
  }

  wake(): void {
    if (!this.scope.active) return;
    if (this.readInFlight) {
      this.pendingWake = true;
      return;
    }
    if (this.wakeTimer !== null) return;
    const now = this.clock.now();
    const at = Math.max(now + WAKE_DELAY_MS, this.lastCountsReadStart + WAKE_SPACING_MS);
    this.wakeTimer = this.clock.setTimeout(() => {
      this.wakeTimer = null;
      this.readCounts();
    }, at - now);
  }

  snapshot = (): ExecutionCounts | null => this.counts;

  subscribe = (listener: () => void): (() => void) => {
    this.listeners.add(listener);
    return () => this.listeners.delete(listener);
  };

  dispose(): void {
    this.setScope(IDLE);
    this.listeners.clear();
  }

  private readCounts(): void {
    const scope = this.scope;
    if (!scope.active) return;
    this.readInFlight = true;
    this.lastCountsReadStart = this.clock.now();
    const ticket = this.ticket();
    const done = (raw: unknown) => {
      if (this.scope !== scope) return;
      this.apply(ticket, raw);
      this.readInFlight = false;
      if (this.pendingWake) {
        this.pendingWake = false;
        this.wake();
      }
    };
    let read: Promise<unknown>;
    try {
      read = this.countsOnly({ networkId: scope.networkId, target: scope.target });
    } catch (error) {
      read = Promise.reject(error);
    }
    read.then(
      (raw) => done(raw ?? null),
      () => done(null),
    );
  }

  private expire(n: number): void {
    this.expiryTimer = null;
    if (n === this.appliedTicket) this.show(null);
  }

  private cancel(timer: "wakeTimer" | "expiryTimer"): void {
    if (this[timer] !== null) this.clock.clearTimeout(this[timer]);
    this[timer] = null;
  }

  private show(counts: ExecutionCounts | null): void {
    this.cancel("expiryTimer");
    if (counts === this.counts) return;
    this.counts = counts;
    for (const listener of [...this.listeners]) listener();
  }
}
