import type { DaemonEnvironmentScan, DaemonInstallOutcome } from "./client";

export type DaemonPhase = "scan" | "install";

// What the host picker's set-up card shows after an automatic set-up that
// did not finish.
export interface LocalDaemonFailure {
  summary: string;
  rawReason: string;
  timedOut: boolean;
  phase: DaemonPhase;
  scan: DaemonEnvironmentScan | null;
  report: DaemonInstallOutcome | null;
  capturedAt: number;
}

export type AutoDaemonPlan = "unsupported" | "ready" | "install";

export function autoDaemonPlan(scan: DaemonEnvironmentScan): AutoDaemonPlan {
  if (!scan.supported) return "unsupported";
  if (scan.profileExists && scan.ravoCompatible === true && scan.agentNodeCompatible === true) return "ready";
  return "install";
}

const TIMEOUT = /超时|timed out|time out|timeout|etimedout|deadline/i;

function errorText(error: unknown): string {
  const text = error instanceof Error ? error.message : typeof error === "string" ? error : String(error ?? "");
  return ["undefined", "null", "[object Object]"].includes(text) ? "" : text.trim();
}

function firstLine(text: string | undefined): string {
  return (text ?? "").split(/\r?\n/).find((line) => line.trim() !== "")?.trim() ?? "";
}

export function buildLocalDaemonFailure(input: {
  phase: DaemonPhase;
  scan?: DaemonEnvironmentScan | null;
  report?: DaemonInstallOutcome | null;
  error?: unknown;
  now?: number;
}): LocalDaemonFailure {
  const report = input.report ?? null;
  const failedStep = report?.steps?.find((step) => !step.ok);
  let reason = (report?.error ?? "").trim();
  if (!reason && failedStep) {
    const line = firstLine(failedStep.output);
    reason = line ? `${failedStep.name}：${line}` : `${failedStep.name} 失败`;
  }
  if (!reason) reason = errorText(input.error);
  if (!reason) reason = "本机服务安装未完成（未返回具体错误）";
  const timedOut = TIMEOUT.test(reason) || (!!failedStep && (TIMEOUT.test(failedStep.name) || TIMEOUT.test(failedStep.output ?? "")));
  const prefixed = (prefix: string, unless: string) => (reason.startsWith(unless) ? reason : prefix + reason);
  const summary =
    input.phase === "scan"
      ? prefixed("本机环境检测失败：", "本机环境检测")
      : timedOut
        ? prefixed("本机服务安装超时：", "本机服务安装超时")
        : prefixed("本机服务安装失败：", "本机服务安装失败");
  return {
    summary,
    rawReason: reason,
    timedOut,
    phase: input.phase,
    scan: input.scan ?? null,
    report,
    capturedAt: input.now ?? Date.now(),
  };
}

export interface FirstRunDaemonDeps {
  scanLocalDaemon(): Promise<DaemonEnvironmentScan>;
  installLocalDaemon(): Promise<DaemonInstallOutcome>;
  // Called before the installation starts, so the screen can say so.
  onInstall?(): void | Promise<void>;
  now?: () => number;
}

export interface FirstRunDaemonOutcome {
  landing: "agents" | "picker";
  failure: LocalDaemonFailure | null;
}

// Never throws: a daemon problem sends the user to the picker, where the
// set-up card can retry in place, never back to an error page.
export async function runFirstRunLocalDaemonSetup(deps: FirstRunDaemonDeps): Promise<FirstRunDaemonOutcome> {
  const now = deps.now ?? Date.now;
  let scan: DaemonEnvironmentScan;
  try {
    scan = await deps.scanLocalDaemon();
  } catch (error) {
    return { landing: "picker", failure: buildLocalDaemonFailure({ phase: "scan", error, now: now() }) };
  }
  if (autoDaemonPlan(scan) !== "install") return { landing: "agents", failure: null };
  try {
    await deps.onInstall?.();
    const report = await deps.installLocalDaemon();
    if (report?.ok) return { landing: "agents", failure: null };
    return { landing: "picker", failure: buildLocalDaemonFailure({ phase: "install", scan, report, now: now() }) };
  } catch (error) {
    return { landing: "picker", failure: buildLocalDaemonFailure({ phase: "install", scan, error, now: now() }) };
  }
}
