// The Tasks tab's badge: how many tasks others changed since the user last
// looked at the board. While the board is shown it moves the seen mark
// forward; while it is hidden it reads the board's change feed now and then.
// One state object per account and network: a read that finds another
// state object when it ends belongs to a past account and is dropped.
import type { HubConfig } from "#/hub/config";
import { hubMs } from "#/hub/hubTime";
import { PollRunner, pageEnvironment, type PollEnvironment } from "#/hub/poll/pollRunner";
import type { Changes, FullList } from "#/hub/requirements/client";
import type { Person, Task } from "#/hub/requirements/rows";
import { SeenStore } from "./seenStore";

export const UNREAD_TICK_MS = 15_000;
export const UNREAD_POLL_MS = 60_000;
export const UNREAD_FULL_POLL_MS = 300_000;
// Shown as "99+": the feed had more changes than one page holds.
export const OVERFLOW_COUNT = 100;

export interface BadgeRow {
  id: string;
  updatedAt: string;
  updatedBy: Person | null;
  archived: boolean;
}

export interface BadgeState {
  // profile id "|" network id; no token, so it may be stored.
  key: string;
  lastSeen: string | null;
  cursor: string | null;
  rows: ReadonlyMap<string, BadgeRow>;
  overflow: boolean;
  readAt: number;
}

// What the model needs of the task board store.
export interface BoardView {
  scope: string;
  loaded: boolean;
  items: readonly Pick<Task, "updatedAt">[];
  capabilities: readonly string[];
}

export interface BoardSource {
  get(): BoardView;
  subscribe(listener: () => void): () => void;
  // The store's scope key for this account.
  scopeOf(cfg: HubConfig): string;
}

export interface BadgeDeps {
  listChanges(cfg: HubConfig, since: string): Promise<Changes>;
  listFull(cfg: HubConfig, summary: boolean): Promise<FullList>;
  recallCapabilities(profileId: string, networkId: string): Promise<readonly string[] | null>;
  seen: SeenStore;
  now(): number;
  documentVisible(): boolean;
  onDocumentVisibility(listener: () => void): () => void;
  pollEnvironment?: PollEnvironment;
}

export const badgeKey = (cfg: HubConfig): string => `${cfg.profileId ?? ""}|${cfg.networkId ?? ""}`;
// Holds the token: compared in memory only.
const accountKey = (cfg: HubConfig): string => JSON.stringify([cfg.profileId ?? "", cfg.networkId ?? "", cfg.serverUrl, cfg.token]);

const emptyState = (key: string): BadgeState => ({ key, lastSeen: null, cursor: null, rows: new Map(), overflow: false, readAt: 0 });

const badgeRow = (t: Task): BadgeRow => ({ id: t.id, updatedAt: t.updatedAt ?? "", updatedBy: t.updatedBy ?? null, archived: t.archived === true });

export function countUpdates(state: BadgeState, userId: string | null): number {
  if (state.overflow) return OVERFLOW_COUNT;
  if (!userId || state.lastSeen === null) return 0;
  const seen = hubMs(state.lastSeen);
  let count = 0;
  for (const row of state.rows.values()) {
    if (row.archived || !row.updatedBy || hubMs(row.updatedAt) <= seen) continue;
    if (row.updatedBy.kind === "user" && row.updatedBy.id === userId) continue;
    count++;
  }
  return count;
}

// The newest of the mark and the board's update times, as an ISO text; the
// old mark when nothing is newer.
export function advancedMark(lastSeen: string | null, items: readonly Pick<Task, "updatedAt">[]): string | null {
  let newest = lastSeen === null ? 0 : hubMs(lastSeen);
  for (const item of items) newest = Math.max(newest, hubMs(item.updatedAt));
  if (newest === 0 || (lastSeen !== null && newest <= hubMs(lastSeen))) return lastSeen;
  return new Date(newest).toISOString();
}

export type ReadPlan = "none" | "changes" | "full";

export function planRead(state: BadgeState, capabilities: readonly string[], now: number): ReadPlan {
  if (state.lastSeen === null) return "none";
  const changes = capabilities.includes("changes");
  const gap = changes ? UNREAD_POLL_MS : UNREAD_FULL_POLL_MS;
  if (state.readAt !== 0 && now - state.readAt < gap) return "none";
  return changes ? "changes" : "full";
}

export class BadgeModel {
  private cfg: HubConfig | null = null;
  private account = "";
  private state: BadgeState = emptyState("");
  private userId: string | null = null;
  private capabilities: readonly string[] = [];
  // The read in flight, by number; 0 for none.
  private reading = 0;
  private readSeq = 0;
  private screens = 0;
  private board: BoardSource | null = null;
  private offBoard: (() => void) | null = null;
  private offVisibility: (() => void) | null = null;
  private shownCount = 0;
  private runner: PollRunner | null = null;
  private readonly listeners = new Set<() => void>();

  constructor(private readonly deps: BadgeDeps) {}

  // Sign-in, or a change of profile, network, server or token.
  start(cfg: HubConfig): void {
    const account = accountKey(cfg);
    this.cfg = cfg;
    if (account === this.account) return;
    this.account = account;
    const start = emptyState(badgeKey(cfg));
    this.state = start;
    this.capabilities = [];
    this.reading = 0;
    this.publish();
    void this.deps.seen.load(start.key).then(
      (mark) => {
        if (this.account === account && this.state.lastSeen === null && mark) this.state = { ...this.state, lastSeen: mark };
      },
      () => {},
    );
    void this.deps.recallCapabilities(cfg.profileId ?? "", cfg.networkId ?? "").then(
      (capabilities) => {
        if (this.account === account && capabilities && this.capabilities.length === 0) this.capabilities = capabilities;
      },
      () => {},
    );
    this.watchBoard();
  }

  setUserId(userId: string | null | undefined): void {
    this.userId = userId || null;
    this.publish();
  }

  // The background reads; the runner pauses with the page.
  startPolling(): () => void {
    if (!this.runner) {
      this.runner = new PollRunner(() => () => this.tick(), () => UNREAD_TICK_MS, undefined, this.deps.pollEnvironment ?? pageEnvironment());
      this.runner.start();
    }
    return () => {
      this.runner?.stop();
      this.runner = null;
    };
  }

  // The Tasks screen and the task detail register while mounted.
  showScreen(board: BoardSource): () => void {
    this.screens++;
    this.board = board;
    if (this.screens === 1) this.offVisibility = this.deps.onDocumentVisibility(() => this.watchBoard());
    this.watchBoard();
    let done = false;
    return () => {
      if (done) return;
      done = true;
      this.screens--;
      if (this.screens === 0) {
        this.offVisibility?.();
        this.offVisibility = null;
      }
      this.watchBoard();
    };
  }

  visible(): boolean {
    return this.screens > 0 && this.deps.documentVisible();
  }

  count = (): number => this.shownCount;

  subscribe = (listener: () => void): (() => void) => {
    this.listeners.add(listener);
    return () => this.listeners.delete(listener);
  };

  snapshotState(): BadgeState {
    return this.state;
  }

  async tick(): Promise<void> {
    const cfg = this.cfg;
    if (!cfg || this.visible() || this.reading !== 0) return;
    const start = this.state;
    const now = this.deps.now();
    const plan = planRead(start, this.capabilities, now);
    if (plan === "none") return;
    const id = ++this.readSeq;
    this.reading = id;
    this.state = { ...start, readAt: now };
    const mine = this.state;
    try {
      if (plan === "changes") {
        const changes = await this.deps.listChanges(cfg, start.cursor ?? (start.lastSeen as string));
        if (this.state !== mine) return;
        const rows = new Map(mine.rows);
        for (const task of changes.rows) rows.set(task.id, badgeRow(task));
        for (const id of changes.deleted) rows.delete(id);
        if (changes.capabilitiesKnown) this.capabilities = changes.capabilities;
        this.state = changes.hasMore ? { ...mine, rows, overflow: true } : { ...mine, rows, cursor: changes.serverTime ?? mine.cursor };
      } else {
        const list = await this.deps.listFull(cfg, this.capabilities.includes("list_summary"));
        if (this.state !== mine) return;
        const seen = hubMs(mine.lastSeen);
        const rows = new Map<string, BadgeRow>();
        for (const task of list.rows) if (hubMs(task.updatedAt) > seen) rows.set(task.id, badgeRow(task));
        if (list.capabilities.length) this.capabilities = list.capabilities;
        this.state = { ...mine, rows };
      }
    } catch {
      // The attempt's time is all a failure leaves.
    } finally {
      if (this.reading === id) this.reading = 0;
      this.publish();
    }
  }

  private watchBoard(): void {
    this.offBoard?.();
    this.offBoard = null;
    if (this.visible() && this.board) {
      const board = this.board;
      this.offBoard = board.subscribe(() => this.boardChanged(board));
      this.boardChanged(board);
    }
    this.publish();
  }

  private boardChanged(board: BoardSource): void {
    const cfg = this.cfg;
    if (!cfg || !this.visible()) return;
    const view = board.get();
    if (!view.loaded || view.scope !== board.scopeOf(cfg)) return;
    if (view.capabilities.length) this.capabilities = view.capabilities;
    const mark = advancedMark(this.state.lastSeen, view.items);
    if (mark === null || mark === this.state.lastSeen) return;
    this.state = { ...this.state, lastSeen: mark, rows: new Map(), overflow: false };
    void this.deps.seen.save(this.state.key, mark).catch(() => {});
    this.publish();
  }

  private publish(): void {
    const next = this.visible() ? 0 : countUpdates(this.state, this.userId);
    if (next === this.shownCount) return;
    this.shownCount = next;
    for (const listener of [...this.listeners]) listener();
  }
}
