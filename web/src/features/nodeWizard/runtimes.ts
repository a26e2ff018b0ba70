// The wizard's own runtime list (alternatives shown under their primary),
// which of them a daemon offers, and where the wizard starts.
import { readinessFor, type ReadinessView } from "#/features/nodeCreate/readiness";
import { runtimeById } from "#/features/nodeCreate/runtimes";
import { daemonForWizardPartition, isRuntimeBlockedByWindowsBoundary, type HostSupervisor } from "#/hub/nodes/hostPlatform";
import { t } from "#/i18n/translate";
import "./texts";

export interface WizardRuntime {
  id: string;
  models: readonly string[];
  // The primary this one is an advanced alternative of.
  alternativeOf?: string;
}

export const WIZARD_RUNTIMES: readonly WizardRuntime[] = [
  { id: "claude-agent-sdk", models: ["deepseek-v4-pro", "MiniMax-M3", "claude-sonnet-4-6", "claude-opus-4-x"] },
  { id: "codex-app-server", models: [] },
  { id: "codex-sdk", models: [], alternativeOf: "codex-app-server" },
  { id: "grok-build-acp", models: ["grok-build"] },
  { id: "claude-code-cli", models: [] },
  { id: "grok-build-cli", models: [], alternativeOf: "grok-build-acp" },
  { id: "opencode-cli", models: ["opencode/mimo-v2.6-flash-free", "opencode/north-mini-code-free"] },
  // The same models quick creation offers for it.
  { id: "antigravity-acp", models: runtimeById("antigravity-acp")?.models ?? [] },
];

export const WIZARD_RUNTIME_IDS = WIZARD_RUNTIMES.map((r) => r.id);
export const wizardRuntime = (id: string): WizardRuntime | undefined => WIZARD_RUNTIMES.find((r) => r.id === id);
const CLAUDE_SDK = "claude-agent-sdk";
const CODEX = "codex-app-server";

export const wizardRuntimeLabel = (id: string): string => (wizardRuntime(id) ? t(`nodeWizard.runtime.${id}`) : id);
export const wizardRuntimeNote = (id: string): string => (["codex-app-server", "codex-sdk", "grok-build-cli"].includes(id) ? t(`nodeWizard.runtimeNote.${id}`) : "");

export function runtimeDisplayLabel(id: string): string {
  const primary = wizardRuntime(id)?.alternativeOf;
  return primary ? `${wizardRuntimeLabel(primary)} · ${wizardRuntimeLabel(id)}` : wizardRuntimeLabel(id);
}

export type WizardParam = "permissionMode" | "maxTurns" | "budget";
export const wizardParamsFor = (id: string): readonly WizardParam[] => (id === CLAUDE_SDK ? ["permissionMode", "maxTurns", "budget"] : []);
export const PERMISSION_MODES = ["default", "acceptEdits", "plan", "bypassPermissions"] as const;

const listedRuntimes = (d: HostSupervisor): string[] | null =>
  Array.isArray(d.runtimes_supported) && d.runtimes_supported.length > 0 ? d.runtimes_supported.filter((r): r is string => typeof r === "string") : null;
const readinessKeys = (d: HostSupervisor): string[] => (d.runtime_readiness && typeof d.runtime_readiness === "object" && !Array.isArray(d.runtime_readiness) ? Object.keys(d.runtime_readiness) : []);

// The wizard's runtimes this daemon supports, the Windows-blocked ones taken out.
export function supportedWizardRuntimes(daemon: HostSupervisor): Set<string> {
  const listed = listedRuntimes(daemon);
  const base = listed ? [...listed, ...readinessKeys(daemon)] : WIZARD_RUNTIME_IDS;
  const kept = daemonForWizardPartition({ ...daemon, runtimes_supported: base }).runtimes_supported as string[];
  return new Set(kept.filter((id) => WIZARD_RUNTIME_IDS.includes(id)));
}

// A daemon that lists runtimes, none of which this client knows.
export function unknownRuntimesOnly(daemon: HostSupervisor | null | undefined): string[] | null {
  const listed = daemon ? listedRuntimes(daemon) : null;
  if (!listed || listed.some((id) => WIZARD_RUNTIME_IDS.includes(id))) return null;
  return listed;
}

export interface RuntimeItem {
  id: string;
  label: string;
  note: string;
  alternative: boolean;
  readiness: ReadinessView;
}

export interface AvailableGroup {
  primary: RuntimeItem;
  alternatives: RuntimeItem[];
}

export interface UnavailableItem extends RuntimeItem {
  reason: string;
  installable: boolean;
}

export interface WizardRuntimeLists {
  available: AvailableGroup[];
  unavailable: UnavailableItem[];
  // The search matched nothing in either list.
  noMatch: boolean;
}

export interface PartitionOptions {
  query?: string;
  // A Codex installation under way, or one whose result is not yet confirmed.
  codexInstallPending?: boolean;
  installable?(id: string): boolean;
}

function unavailableReason(id: string, supported: boolean, r: ReadinessView, codexPending: boolean): string {
  if (!supported || r.reported === "unsupported_version") return t("nodeWizard.unavailable.unsupported");
  if (r.state === "missing_cli") return t("nodeWizard.unavailable.missingCli");
  if (r.state === "not_logged_in") return t("nodeWizard.unavailable.notLoggedIn");
  if (r.state === "no_network") return t("nodeWizard.unavailable.noNetwork");
  if (id === CODEX && codexPending) return t("nodeWizard.unavailable.installPending");
  return t("nodeWizard.unavailable.other");
}

export function partitionWizardRuntimes(daemon: HostSupervisor, options: PartitionOptions = {}): WizardRuntimeLists {
  const supported = supportedWizardRuntimes(daemon);
  const pending = options.codexInstallPending === true;
  const q = (options.query ?? "").trim().toLowerCase();
  const item = (r: WizardRuntime): RuntimeItem => ({ id: r.id, label: wizardRuntimeLabel(r.id), note: wizardRuntimeNote(r.id), alternative: !!r.alternativeOf, readiness: readinessFor(daemon, r.id) });
  const matches = (i: RuntimeItem) => !q || [i.id, i.label, i.note].some((s) => s.toLowerCase().includes(q));
  const isAvailable = (i: RuntimeItem) => supported.has(i.id) && i.readiness.reported !== "unsupported_version" && i.readiness.selectable && !(i.id === CODEX && pending);
  const all = WIZARD_RUNTIMES.map(item);
  const open = new Set(all.filter(isAvailable).map((i) => i.id));

  const available: AvailableGroup[] = [];
  for (const r of WIZARD_RUNTIMES) {
    if (!open.has(r.id)) continue;
    const i = all.find((x) => x.id === r.id)!;
    if (!r.alternativeOf) {
      const alternatives = WIZARD_RUNTIMES.filter((a) => a.alternativeOf === r.id && open.has(a.id)).map((a) => all.find((x) => x.id === a.id)!);
      const shownAlts = alternatives.filter(matches);
      if (matches(i) || shownAlts.length) available.push({ primary: i, alternatives: matches(i) ? alternatives.filter(matches) : shownAlts });
    } else if (!open.has(r.alternativeOf) && matches(i)) {
      // Its primary is not offered here: the alternative stands on its own.
      available.push({ primary: i, alternatives: [] });
    }
  }

  const rank = (u: UnavailableItem) => (u.installable ? 0 : u.id === CODEX && u.readiness.state === "missing_cli" ? 1 : u.alternative ? 3 : 2);
  const unavailable = all
    .filter((i) => !open.has(i.id) && matches(i))
    .map((i): UnavailableItem => ({ ...i, reason: unavailableReason(i.id, supported.has(i.id), i.readiness, pending), installable: !!options.installable?.(i.id) }))
    .map((u, at) => ({ u, at }))
    .sort((a, b) => rank(a.u) - rank(b.u) || a.at - b.at)
    .map(({ u }) => u);
  return { available, unavailable, noMatch: !!q && available.length === 0 && unavailable.length === 0 };
}

// Where the wizard starts on this daemon.
export function startRuntime(daemon: HostSupervisor | null | undefined): string {
  if (!daemon) return CLAUDE_SDK;
  const supported = supportedWizardRuntimes(daemon);
  const usable = (r: WizardRuntime) => supported.has(r.id) && !isRuntimeBlockedByWindowsBoundary(daemon, r.id) && readinessFor(daemon, r.id).selectable;
  const primaries = WIZARD_RUNTIMES.filter((r) => !r.alternativeOf);
  const found = primaries.find(usable) ?? WIZARD_RUNTIMES.find(usable);
  if (found) return found.id;
  const listed = listedRuntimes(daemon) ?? [];
  return (primaries.find((r) => listed.includes(r.id)) ?? WIZARD_RUNTIMES.find((r) => listed.includes(r.id)))?.id ?? CLAUDE_SDK;
}

export type WizardStep = "name" | "runtime" | "model" | "params" | "confirm";
export const ALL_WIZARD_STEPS: readonly WizardStep[] = ["name", "runtime", "model", "params", "confirm"];

// The model step only when there is a choice, the params step only when the
// runtime reads any.
export function wizardSteps(runtime: string, opencodeV2: boolean): WizardStep[] {
  const models = wizardRuntime(runtime)?.models.length ?? 0;
  return ALL_WIZARD_STEPS.filter((s) => (s === "model" ? models > 1 || opencodeV2 : s === "params" ? wizardParamsFor(runtime).length > 0 : true));
}
