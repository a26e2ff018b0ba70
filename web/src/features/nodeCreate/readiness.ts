// What a daemon says about each AI runtime, read into one view per runtime,
// and the verdict quick creation draws from it: ready, available or
// unavailable with a reason.
import { isRuntimeBlockedByWindowsBoundary, windowsBoundariesOf, type HostSupervisor } from "#/hub/nodes/hostPlatform";
import { t } from "#/i18n/translate";
import { QUICK_CREATE_RUNTIMES, type QuickCreateRuntime } from "./runtimes";
import "./texts";

export type ReadinessState = "ready" | "unknown" | "missing_cli" | "not_logged_in" | "no_network";
export type ReadinessChip = "ready" | "unknown" | "blocked";

export interface ReadinessView {
  measured: boolean;
  state: ReadinessState;
  // As the daemon wrote it, before unknown states were folded.
  reported: string;
  chip: ReadinessChip | null;
  icon: "✓" | "?" | "✗" | "";
  selectable: boolean;
  reason: string;
  note: string;
  sharedLoginWarning: string;
  version: string;
  cliDetected: boolean;
}

type Entry = Record<string, unknown>;
const isEntry = (v: unknown): v is Entry => typeof v === "object" && v !== null && !Array.isArray(v);
const text = (v: unknown): string => (typeof v === "string" ? v.trim() : "");
const KNOWN: readonly string[] = ["ready", "unknown", "missing_cli", "not_logged_in", "no_network"];
const BLOCKED_DEFAULT: Record<string, string> = {
  missing_cli: "readiness.missingCli",
  not_logged_in: "readiness.notLoggedIn",
  no_network: "readiness.noNetwork",
};
const ICONS: Record<ReadinessChip, ReadinessView["icon"]> = { ready: "✓", unknown: "?", blocked: "✗" };

const base = (over: Partial<ReadinessView>): ReadinessView => ({
  measured: true,
  state: "unknown",
  reported: "",
  chip: "unknown",
  icon: "?",
  selectable: true,
  reason: "",
  note: "",
  sharedLoginWarning: "",
  version: "",
  cliDetected: false,
  ...over,
});

export function readinessFor(daemon: HostSupervisor | null | undefined, runtime: string): ReadinessView {
  const map = daemon?.runtime_readiness;
  // A daemon that reports nothing is not held back: nothing was measured.
  if (!isEntry(map)) return base({ measured: false, chip: null, icon: "" });
  const entry = map[runtime];
  if (!isEntry(entry)) return base({ note: t("readiness.unchecked") });
  const reported = text(entry.state);
  const state = (KNOWN.includes(reported) ? reported : "unknown") as ReadinessState;
  const version = text(entry.version);
  const reason = text(entry.reason);
  if (state === "ready") {
    const shared = entry.shared_login_count;
    const warning = typeof shared === "number" && Number.isFinite(shared) && shared > 1 ? t("readiness.sharedLogin", { n: Math.floor(shared) }) : "";
    return base({ state, reported, chip: "ready", icon: "✓", version, sharedLoginWarning: warning, reason, cliDetected: true });
  }
  if (state === "unknown") {
    const cliDetected = entry.cli === "found" || entry.cli === "bundled" || version !== "";
    const head = cliDetected ? t("readiness.cliDetected") + (version ? ` ${version}` : "") : t("readiness.unchecked");
    const note = reason ? head + (cliDetected ? "；" : "：") + reason : head;
    return base({ state, reported, version, reason, note, cliDetected });
  }
  const shown = reason || t(BLOCKED_DEFAULT[state]);
  return base({ state, reported, chip: "blocked", icon: ICONS.blocked, selectable: false, reason: shown, note: shown, version });
}

// A daemon that offers only the shared OpenCode V2 service: quick creation
// sends the user to the full wizard instead of mixing generations.
export function openCodeV2Only(daemon: HostSupervisor | null | undefined): boolean {
  if (!daemon) return false;
  if (windowsBoundariesOf(daemon)?.["opencode-cli"]?.kind === "cli_shared_v2_only") return true;
  const map = daemon.runtime_readiness;
  const entry = isEntry(map) ? map["opencode-cli"] : undefined;
  if (!isEntry(entry)) return false;
  const version = text(entry.version).toLowerCase();
  if (version.startsWith("2") || version.startsWith("v2")) return true;
  const reason = text(entry.reason);
  return /v2/i.test(reason) && !/v1/i.test(reason);
}

export type RuntimeStatus = "ready" | "available" | "unavailable";

export interface RuntimeVerdict {
  runtime: QuickCreateRuntime;
  status: RuntimeStatus;
  badge: string;
  reason: string;
  // Why it cannot be used, in a few characters, for the row.
  short: string;
  supported: boolean;
  readiness: ReadinessView;
}

const listed = (daemon: HostSupervisor): string[] | null =>
  Array.isArray(daemon.runtimes_supported) && daemon.runtimes_supported.length > 0 ? daemon.runtimes_supported.filter((r): r is string => typeof r === "string") : null;

function shortReason(v: { reported: string; state: ReadinessState; v2: boolean; supported: boolean; reason: string }): string {
  if (v.v2) return t("readiness.short.v2");
  if (!v.supported) return t("readiness.short.unsupported");
  if (v.state === "not_logged_in") return t("readiness.short.login");
  if (v.state === "missing_cli") return t("readiness.short.missing");
  if (v.reason && Array.from(v.reason).length <= 12) return v.reason;
  return t("readiness.short.other");
}

const ORDER: Record<RuntimeStatus, number> = { ready: 0, available: 1, unavailable: 2 };

export function classifyRuntimesForDaemon(
  daemon: HostSupervisor | null | undefined,
  runtimes: readonly QuickCreateRuntime[] = QUICK_CREATE_RUNTIMES.filter((r) => !r.advanced),
): RuntimeVerdict[] {
  const out = runtimes.map((runtime): RuntimeVerdict => {
    const readiness = readinessFor(daemon, runtime.id);
    if (!daemon) return { runtime, status: "available", badge: t("readiness.badge.optional"), reason: "", short: "", supported: true, readiness };
    const list = listed(daemon);
    const supported = !(list && !list.includes(runtime.id)) && !isRuntimeBlockedByWindowsBoundary(daemon, runtime.id) && readiness.reported !== "unsupported_version";
    if (!supported) {
      const reason = t("readiness.unsupported");
      return { runtime, status: "unavailable", badge: t("readiness.badge.unsupported"), reason, short: shortReason({ ...readiness, v2: false, supported, reason }), supported, readiness };
    }
    if (runtime.id === "opencode-cli" && openCodeV2Only(daemon)) {
      return { runtime, status: "unavailable", badge: t("readiness.badge.v2"), reason: t("readiness.v2Only"), short: t("readiness.short.v2"), supported, readiness };
    }
    if (readiness.selectable) {
      if (readiness.state === "ready") return { runtime, status: "ready", badge: t("readiness.badge.ready"), reason: "", short: "", supported, readiness };
      if (readiness.cliDetected) return { runtime, status: "ready", badge: t("readiness.badge.detected"), reason: readiness.note, short: "", supported, readiness };
      return { runtime, status: "available", badge: t("readiness.badge.available"), reason: readiness.note, short: "", supported, readiness };
    }
    const reason = readiness.note || t("readiness.notInstalled");
    return {
      runtime,
      status: "unavailable",
      badge: readiness.state === "not_logged_in" ? t("readiness.badge.notLoggedIn") : t("readiness.badge.notReady"),
      reason,
      short: shortReason({ ...readiness, v2: false, supported, reason: readiness.reason }),
      supported,
      readiness,
    };
  });
  return out.map((v, i) => ({ v, i })).sort((a, b) => ORDER[a.v.status] - ORDER[b.v.status] || a.i - b.i).map(({ v }) => v);
}

// Among the quick runtimes the first ready one, else the first usable one,
// else the first the daemon supports at all.
export function recommendedRuntime(verdicts: readonly RuntimeVerdict[]): RuntimeVerdict | undefined {
  const quick = verdicts.filter((v) => !v.runtime.advanced);
  return (
    quick.find((v) => v.status === "ready") ??
    quick.find((v) => v.status !== "unavailable") ??
    verdicts.find((v) => v.status === "ready") ??
    verdicts.find((v) => v.status !== "unavailable") ??
    verdicts.find((v) => v.supported)
  );
}

export type PrimaryAction = { kind: "create" } | { kind: "install"; headline: string; hubInstall: boolean } | { kind: "guide"; headline: string };

export function primaryAction(verdicts: readonly RuntimeVerdict[], daemon: HostSupervisor | null | undefined): PrimaryAction {
  if (verdicts.some((v) => v.status !== "unavailable")) return { kind: "create" };
  const missing = verdicts.filter((v) => v.supported && v.readiness.state === "missing_cli");
  if (missing.length > 0) {
    const codex = missing.find((v) => v.runtime.id === "codex-app-server");
    const caps = daemon?.daemon_capabilities;
    const hubInstall = !!codex && isEntry(caps) && caps.runtime_install_capable === true && Array.isArray(caps.installable_runtimes) && caps.installable_runtimes.includes("codex");
    if (hubInstall) return { kind: "install", hubInstall, headline: t("quickCreate.headline.installCodex") };
    return { kind: "install", hubInstall: false, headline: missing.length === 1 ? t("quickCreate.headline.installOne", { label: missing[0].runtime.label }) : t("quickCreate.headline.installAny") };
  }
  const v2 = verdicts.some((v) => v.badge === t("readiness.badge.v2"));
  return { kind: "guide", headline: v2 ? t("quickCreate.headline.v2Only") : t("quickCreate.headline.none") };
}
