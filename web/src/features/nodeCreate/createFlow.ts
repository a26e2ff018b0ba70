// Quick creation's request and its wait: the node spec sent, how a create
// request's status reads, when a creation counts as confirmed, and the
// awaiting loop with its time-out.
import { normalizeNodeName } from "#/hub/nodeName";
import { t } from "#/i18n/translate";
import { isWorkdirError, workdirRefusalText } from "./names";
import type { CodexPermission } from "./runtimes";
import { runtimeById } from "./runtimes";
import "./texts";

type Row = Record<string, unknown>;
const isRow = (v: unknown): v is Row => typeof v === "object" && v !== null && !Array.isArray(v);
const text = (v: unknown): string => (typeof v === "string" ? v.trim() : "");

export interface QuickSpecInput {
  name: string;
  runtime: string;
  model?: string;
  codexPermission: CodexPermission;
  // Only a directory the user chose is sent; else the daemon picks one.
  workdir?: string;
}

export function buildQuickCreateSpec(input: QuickSpecInput): Row {
  const runtime = input.runtime;
  const model = text(input.model) || runtimeById(runtime)?.models[0] || "";
  const flags: Row = { permissionMode: "default" };
  const codex = runtime === "codex-app-server" || runtime === "codex-sdk";
  if (runtime === "codex-app-server") flags.copresence = true;
  if (codex && input.codexPermission === "auto_execute") {
    flags.approvalPolicy = "never";
    flags.sandboxMode = "danger-full-access";
    flags.skipGitRepoCheck = true;
    if (runtime === "codex-app-server") flags.copresenceFullAccess = true;
  }
  const spec: Row = { name: normalizeNodeName(input.name), runtime };
  if (model) spec.model = model;
  spec.flags = flags;
  const workdir = text(input.workdir);
  if (workdir) spec.workdir = workdir;
  return spec;
}

// An older Hub or daemon refusing a flag it does not know: which flags the
// refusal names says which upgrade is missing.
const UNKNOWN_FLAG = /unknown|unsupported|unrecogni[sz]ed|not allowed|invalid/i;

export function unknownFlagRefusal(error: string): string | null {
  if (!UNKNOWN_FLAG.test(error)) return null;
  if (/approvalPolicy|sandboxMode|skipGitRepoCheck|copresenceFullAccess/.test(error)) return t("quickCreate.refusal.autoExecFlags");
  if (/opencodeGeneration|opencodeUnsafeTools/.test(error)) return t("quickCreate.refusal.v2Protocol");
  if (/\bcopresence\b/.test(error)) return t("quickCreate.refusal.copresenceFlag");
  return null;
}

export type Verdict = { kind: "unknown" } | { kind: "failed"; text: string } | { kind: "waiting"; stage: "started" | "delivered" | "succeeded" | "queued"; text: string };

const FAILED = new Set(["failed", "rejected", "runtime_capability_check_failed"]);

export function createRequestVerdict(status: Row | null | undefined): Verdict {
  const state = text(status?.status);
  if (!state) return { kind: "unknown" };
  if (FAILED.has(state)) {
    const error = text(status?.error);
    const runtime = text(status?.runtime) || (isRow(status?.node_spec) ? text(status.node_spec.runtime) : "");
    const cause =
      state === "runtime_capability_check_failed"
        ? t("quickCreate.verdict.capability", { runtime: runtime || t("quickCreate.verdict.thisRuntime") })
        : state === "rejected"
          ? t("quickCreate.verdict.rejected")
          : t("quickCreate.verdict.failed");
    // A co-presence node needs tmux and a signed-in codex on its machine.
    if (state === "runtime_capability_check_failed" && runtime === "codex-app-server") {
      return { kind: "failed", text: t("quickCreate.verdict.copresence") + error };
    }
    if (!error) return { kind: "failed", text: cause };
    const code = error.split(/[\s:]/)[0];
    return { kind: "failed", text: isWorkdirError(code) ? `${cause}:${workdirRefusalText(code)}(${error})` : `${cause}:${error}` };
  }
  if (state === "started") return { kind: "waiting", stage: "started", text: t("quickCreate.wait.started") };
  if (state === "delivered") return { kind: "waiting", stage: "delivered", text: t("quickCreate.wait.delivered") };
  if (state === "succeeded") return { kind: "waiting", stage: "succeeded", text: t("quickCreate.wait.succeeded") };
  return { kind: "waiting", stage: "queued", text: t("quickCreate.wait.queued") };
}

export interface CreateTarget {
  requestId: string;
  name: string;
  runtime: string;
  // Set where the node must prove its first launch (OpenCode V2).
  launchVerification?: boolean;
}

const LIVE = new Set(["idle", "working", "busy"]);

export function creationConfirmed(status: Row | null | undefined, target: CreateTarget, sessions: readonly Row[]): boolean {
  if (!status || text(status.request_id) !== target.requestId) return false;
  if (text(status.child_name) !== target.name || text(status.status) !== "succeeded") return false;
  const runtime = text(status.runtime) || (isRow(status.node_spec) ? text(status.node_spec.runtime) : "");
  if (runtime && runtime !== target.runtime) return false;
  const child = text(status.child_node_id);
  if (!child) return false;
  if (target.launchVerification) {
    const at = status.launch_verified_at;
    if (!(typeof at === "number" && Number.isFinite(at) && at > 0)) return false;
  }
  return sessions.some((s) => text(s.node_id) === child && text(s.alias) === target.name && LIVE.has(text(s.status)));
}

export function timeoutMessage(last: Verdict | null): string {
  if (!last || last.kind !== "waiting") return t("quickCreate.timeout.none");
  if (last.stage === "succeeded") return t("quickCreate.timeout.registered");
  if (last.stage === "started") return t("quickCreate.timeout.started");
  return t("quickCreate.timeout.other", { text: last.text });
}

export const AWAIT_FIRST_MS = 700;
export const AWAIT_PASS_MS = 800;
export const AWAIT_LIMIT_MS = 45000;

export interface AwaitDeps {
  readRequest(): Promise<Row | null>;
  readSessions(): Promise<Row[]>;
  sleep(ms: number): Promise<void>;
  now(): number;
  onStatus(text: string): void;
}

export type AwaitResult = { kind: "confirmed" } | { kind: "failed"; text: string } | { kind: "timeout"; text: string } | { kind: "cancelled" };

export interface AwaitTiming {
  firstMs: number;
  // The wait after each pass has ended, so a slow Hub never gets two at once.
  passMs: number;
  limitMs: number;
}

export const QUICK_AWAIT_TIMING: AwaitTiming = { firstMs: AWAIT_FIRST_MS, passMs: AWAIT_PASS_MS, limitMs: AWAIT_LIMIT_MS };

// One wait for one request. The limit is checked between passes only: a
// pass already running at the limit finishes and its verdict counts. A
// creation answered without a request id has nothing to read: it waits out
// the limit and ends in the time-out.
export class CreateAwaiter {
  private cancelled = false;
  constructor(
    private readonly target: CreateTarget,
    private readonly deps: AwaitDeps,
    private readonly timing: AwaitTiming = QUICK_AWAIT_TIMING,
  ) {}

  cancel(): void {
    this.cancelled = true;
  }

  async run(): Promise<AwaitResult> {
    const start = this.deps.now();
    let last: Verdict | null = null;
    if (!this.target.requestId) {
      await this.deps.sleep(this.timing.limitMs);
      return this.cancelled ? { kind: "cancelled" } : { kind: "timeout", text: timeoutMessage(null) };
    }
    await this.deps.sleep(this.timing.firstMs);
    for (;;) {
      if (this.cancelled) return { kind: "cancelled" };
      try {
        const first = await this.deps.readRequest();
        const verdict = createRequestVerdict(first);
        if (verdict.kind === "failed") return { kind: "failed", text: verdict.text };
        if (verdict.kind === "waiting") {
          last = verdict;
          this.deps.onStatus(verdict.text);
        }
        const sessions = await this.deps.readSessions();
        const again = await this.deps.readRequest();
        if (this.cancelled) return { kind: "cancelled" };
        if (creationConfirmed(again, this.target, sessions)) return { kind: "confirmed" };
      } catch {
        // A failed read is one pass lost, not the creation's end.
      }
      if (this.deps.now() - start >= this.timing.limitMs) return { kind: "timeout", text: timeoutMessage(last) };
      await this.deps.sleep(this.timing.passMs);
      // No pass starts after the limit.
      if (this.deps.now() - start >= this.timing.limitMs) return this.cancelled ? { kind: "cancelled" } : { kind: "timeout", text: timeoutMessage(last) };
    }
  }
}
