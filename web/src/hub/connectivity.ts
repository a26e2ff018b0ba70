import { isUnreachableStatus } from "./interface";

export const FAILURE_ROUND_MS = 3000;
export const OFFLINE_AFTER_MS = 10000;
export const RETRYING_AFTER_ROUNDS = 2;
export const SLOW_READ_MS = 6000;
export const SLOW_AFTER_READS = 3;
export const MAX_BACKOFF_MS = 60000;

export type ConnectivityLevel = "online" | "slow" | "offline";

export interface ReadSample {
  path: string;
  ms: number;
  bytes?: number;
}

export interface ConnectivityState {
  level: ConnectivityLevel;
  offline: boolean;
  reconnecting: boolean;
  slowReads: boolean;
  lastSuccessAt: number | null;
  consecutiveFailures: number;
  failureRounds: number;
}

export class ConnectivityTracker {
  private lastSuccessAt: number | null = null;
  private lastFailureAt: number | null = null;
  private consecutiveFailures = 0;
  private failureRounds = 0;
  private firstFailureAt: number | null = null;
  private roundStartedAt: number | null = null;
  private durations: number[] = [];
  private samples: ReadSample[] = [];
  private epoch = 0;
  private version = 0;
  private readonly listeners = new Set<(s: ConnectivityState) => void>();
  private readonly reconnectListeners = new Set<() => void>();

  state(): ConnectivityState {
    const offline =
      (this.lastSuccessAt === null && this.failureRounds > 0) ||
      (this.firstFailureAt !== null && this.lastFailureAt !== null && this.lastFailureAt - this.firstFailureAt >= OFFLINE_AFTER_MS);
    const reconnecting = !offline && this.failureRounds > 0;
    const slowReads =
      this.failureRounds === 0 && this.durations.length === SLOW_AFTER_READS && this.durations.every((d) => d >= SLOW_READ_MS);
    const level: ConnectivityLevel = offline
      ? "offline"
      : (reconnecting && this.failureRounds >= RETRYING_AFTER_ROUNDS) || slowReads
        ? "slow"
        : "online";
    return {
      level,
      offline,
      reconnecting,
      slowReads,
      lastSuccessAt: this.lastSuccessAt,
      consecutiveFailures: this.consecutiveFailures,
      failureRounds: this.failureRounds,
    };
  }

  private notifyIfChanged(before: ConnectivityState): void {
    const after = this.state();
    if (before.level === after.level && before.reconnecting === after.reconnecting) return;
    this.version++;
    for (const listener of [...this.listeners]) listener(after);
  }

  reportReadSuccess(now: number, ms: number, sample: { path: string; bytes?: number; epoch: number }): void {
    const before = this.state();
    const roundsPending = this.failureRounds > 0;
    this.lastSuccessAt = now;
    this.consecutiveFailures = 0;
    this.failureRounds = 0;
    this.firstFailureAt = null;
    this.roundStartedAt = null;
    if (Number.isFinite(ms) && sample.epoch === this.epoch) {
      this.durations = [...this.durations, ms].slice(-SLOW_AFTER_READS);
      const entry: ReadSample = { path: sample.path, ms };
      if (sample.bytes !== undefined) entry.bytes = sample.bytes;
      this.samples = [...this.samples, entry].slice(-3);
    }
    this.notifyIfChanged(before);
    if (roundsPending) this.requestReconnect();
  }

  reportReadFailure(now: number): void {
    const before = this.state();
    this.firstFailureAt ??= now;
    if (this.roundStartedAt === null || this.failureRounds === 0 || now - this.roundStartedAt >= FAILURE_ROUND_MS) {
      this.failureRounds++;
      this.roundStartedAt = now;
    }
    this.lastFailureAt = now;
    this.consecutiveFailures++;
    this.notifyIfChanged(before);
  }

  noteAppSuspended(): void {
    this.epoch++;
  }

  readEpoch(): number {
    return this.epoch;
  }

  connectivityVersion(): number {
    return this.version;
  }

  recentReadSamples(): ReadSample[] {
    return [...this.samples];
  }

  subscribeConnectivity(listener: (s: ConnectivityState) => void): () => void {
    this.listeners.add(listener);
    return () => this.listeners.delete(listener);
  }

  requestReconnect(): void {
    for (const listener of [...this.reconnectListeners]) listener();
  }

  subscribeReconnect(listener: () => void): () => void {
    this.reconnectListeners.add(listener);
    return () => this.reconnectListeners.delete(listener);
  }

  pollBackoffMs(base: number, rounds: number = this.failureRounds): number {
    if (rounds <= 0) return base;
    return Math.max(base, Math.min(base * 2 ** rounds, MAX_BACKOFF_MS));
  }
}

export const readStatusCountsAsFailure = (status: number): boolean => isUnreachableStatus(status);

export function shortReadPath(path: string): string {
  const short = path.split("?")[0].replace(/^\/api\//, "");
  return short === "" ? path : short;
}

export function slowReadDetail(state: ConnectivityState, samples: ReadSample[]): string | null {
  if (!state.slowReads || samples.length === 0) return null;
  return samples
    .map((s) => {
      let text = `${shortReadPath(s.path)} ${(s.ms / 1000).toFixed(1)}s`;
      if (s.bytes !== undefined) text += s.bytes < 1024 ? ` ${s.bytes}B` : ` ${Math.round(s.bytes / 1024)}KB`;
      return text;
    })
    .join(" · ");
}

const two = (n: number) => String(n).padStart(2, "0");

// Local time: the banner speaks to the person in front of the screen.
export function bannerText(state: ConnectivityState, now: number): string | null {
  if (state.level === "online") return null;
  if (state.level === "slow") return state.reconnecting ? "连接较慢 · 正在重试" : "连接较慢 · 数据可能稍有延迟";
  if (state.lastSuccessAt === null) return "无法连接 Hub · 尚未获取到数据";
  const at = new Date(state.lastSuccessAt);
  const today = new Date(now);
  const time = `${two(at.getHours())}:${two(at.getMinutes())}`;
  const sameDay =
    at.getFullYear() === today.getFullYear() && at.getMonth() === today.getMonth() && at.getDate() === today.getDate();
  return `无法连接 Hub · 显示缓存数据（截至 ${sameDay ? time : `${at.getMonth() + 1}月${at.getDate()}日 ${time}`}）`;
}

export const connectivity = new ConnectivityTracker();
export const connectivityState = () => connectivity.state();
export const reportReadSuccess = connectivity.reportReadSuccess.bind(connectivity);
export const reportReadFailure = connectivity.reportReadFailure.bind(connectivity);
export const noteAppSuspended = connectivity.noteAppSuspended.bind(connectivity);
export const readEpoch = connectivity.readEpoch.bind(connectivity);
export const connectivityVersion = connectivity.connectivityVersion.bind(connectivity);
export const recentReadSamples = connectivity.recentReadSamples.bind(connectivity);
export const subscribeConnectivity = connectivity.subscribeConnectivity.bind(connectivity);
export const requestReconnect = connectivity.requestReconnect.bind(connectivity);
export const subscribeReconnect = connectivity.subscribeReconnect.bind(connectivity);
export const pollBackoffMs = connectivity.pollBackoffMs.bind(connectivity);
