// The one-click Codex install of each scope (server, token, network, daemon),
// shared by quick creation and the wizard while the interface runs. The
// scope key holds the token: it lives only in this module's memory and is
// dropped at sign-out.
import { registerClearMemoryCacheHook } from "#/hub/caches/hooks";
import { t } from "#/i18n/translate";
import { RUNTIME_INSTALL_MAX_POLLS, RUNTIME_INSTALL_POLL_MS, installErrorText, type InstallAnswer } from "./runtimeInstall";
import "./texts";

export type InstallPhase = "idle" | "installing" | "verifying" | "rechecking" | "unconfirmed" | "failed" | "ready";

export interface InstallEntry {
  phase: InstallPhase;
  requestId: string;
  generation: number;
  errorCode: string;
  errorMessage: string;
  version: string;
  announcement: string;
  updatedAt: number;
}

export const runtimeInstallScopeKey = (s: { serverUrl: string; token: string; networkId?: string | null; daemonId: string }): string =>
  JSON.stringify([s.serverUrl.replace(/\/+$/, ""), s.token, s.networkId ?? "", s.daemonId, "codex"]);

// What the host list says of the daemon's Codex after an install.
export type RecheckVerdict = "ready" | "not_logged_in" | "no_network" | "other";

export interface InstallDeps {
  start(): Promise<InstallAnswer>;
  read(requestId: string): Promise<InstallAnswer>;
  recheck(): Promise<RecheckVerdict>;
  sleep(ms: number): Promise<void>;
  now(): number;
}

const IDLE: InstallEntry = { phase: "idle", requestId: "", generation: 0, errorCode: "", errorMessage: "", version: "", announcement: "", updatedAt: 0 };
const BUSY: ReadonlySet<InstallPhase> = new Set(["installing", "verifying", "rechecking"]);

export class InstallStore {
  private entries = new Map<string, InstallEntry>();
  private locks = new Set<string>();
  private listeners = new Map<string, Set<() => void>>();
  // Never reset, not even by clear(): a start from before a sign-out must not
  // share its generation with one after it.
  private generations = 0;

  get(key: string): InstallEntry {
    return this.entries.get(key) ?? IDLE;
  }

  subscribe(key: string, fn: () => void): () => void {
    let set = this.listeners.get(key);
    if (!set) this.listeners.set(key, (set = new Set()));
    set.add(fn);
    return () => set.delete(fn);
  }

  clear(): void {
    this.entries.clear();
    this.locks.clear();
  }

  private put(key: string, generation: number, change: Partial<InstallEntry>, now: number): boolean {
    const current = this.get(key);
    // A result for an older start changes nothing.
    if (current.generation !== generation) return false;
    this.entries.set(key, { ...current, ...change, updatedAt: now });
    for (const fn of this.listeners.get(key) ?? []) fn();
    return true;
  }

  // Refused (false) while the scope's lock is held or an install runs. The
  // lock is taken before the first await: two clicks in one tick start once.
  start(key: string, deps: InstallDeps): boolean {
    if (this.locks.has(key) || BUSY.has(this.get(key).phase)) return false;
    this.locks.add(key);
    const generation = ++this.generations;
    this.entries.set(key, { ...IDLE, generation, phase: "installing", announcement: t("install.phase.installing"), updatedAt: deps.now() });
    void this.run(key, generation, deps).finally(() => this.locks.delete(key));
    return true;
  }

  private async run(key: string, generation: number, deps: InstallDeps): Promise<void> {
    const answer = await deps.start();
    if (answer.kind !== "ok") return void this.fail(key, generation, answer, deps.now());
    const requestId = answer.requestId;
    this.put(key, generation, { requestId, version: answer.version }, deps.now());
    let state = answer;
    if (state.state === "installing" || state.state === "verifying") {
      this.put(key, generation, { phase: state.state, announcement: t(`install.phase.${state.state}`) }, deps.now());
      let reads = 0;
      await deps.sleep(250);
      for (;;) {
        if (this.get(key).generation !== generation) return;
        const next = await deps.read(requestId);
        reads += 1;
        if (next.kind !== "ok") return void this.fail(key, generation, next, deps.now());
        state = next;
        if (state.state === "succeeded" || state.state === "failed") break;
        this.put(key, generation, { phase: state.state, announcement: t(`install.phase.${state.state}`) }, deps.now());
        if (reads >= RUNTIME_INSTALL_MAX_POLLS) return void this.put(key, generation, { phase: "unconfirmed", announcement: t("install.phase.unconfirmed") }, deps.now());
        await deps.sleep(RUNTIME_INSTALL_POLL_MS);
      }
    }
    if (state.state === "failed") {
      const text = installErrorText(state.errorCode);
      return void this.put(key, generation, { phase: "failed", errorCode: state.errorCode, errorMessage: text, announcement: text }, deps.now());
    }
    this.put(key, generation, { phase: "rechecking", version: state.version || this.get(key).version, announcement: t("install.phase.rechecking") }, deps.now());
    const verdict = await deps.recheck();
    if (verdict === "ready") this.put(key, generation, { phase: "ready", announcement: t("install.phase.ready") }, deps.now());
    else if (verdict === "not_logged_in") this.put(key, generation, { phase: "idle", announcement: t("install.phase.needsLogin") }, deps.now());
    else if (verdict === "no_network") this.put(key, generation, { phase: "idle", announcement: t("install.phase.needsNetwork") }, deps.now());
    else this.put(key, generation, { phase: "unconfirmed", announcement: t("install.phase.unconfirmed") }, deps.now());
  }

  private fail(key: string, generation: number, answer: InstallAnswer, now: number): void {
    if (answer.kind === "unconfirmed") {
      this.put(key, generation, { phase: "unconfirmed", announcement: t("install.phase.unconfirmed") }, now);
      return;
    }
    const code = answer.kind === "error" ? answer.errorCode : answer.kind === "forbidden" ? "forbidden" : "";
    const text = answer.kind === "unsupported" ? t("install.phase.upgrade") : installErrorText(code);
    this.put(key, generation, { phase: "failed", errorCode: code, errorMessage: text, announcement: text }, now);
  }
}

// One store per window.
export const installStore = new InstallStore();
registerClearMemoryCacheHook(() => installStore.clear());
