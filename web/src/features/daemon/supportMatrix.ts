// What each agent runtime supports of this client's features, as the client
// itself has verified it: a built-in table, never a live Hub answer. A runtime
// the table does not know keeps every cell unverified rather than guessing.
import type { HostSupervisor } from "#/hub/nodes/hostPlatform";
import { t } from "#/i18n/translate";
import "./texts";

export const SUPPORT_MATRIX_PATH = "/guide/support-matrix";

export type SupportLevel = "supported" | "partial" | "unsupported" | "unverified" | "na";
export type Maturity = "stable" | "preview" | "experimental";

export const RUNTIME_SUPPORT_ORDER = ["claude-agent-sdk", "codex-sdk", "grok-build-acp", "claude-code-cli", "codex-app-server", "grok-build-cli", "opencode-cli"] as const;
export const RAVO_FEATURE_ORDER = ["hub_chat", "tui_copresence", "daemon_lifecycle", "adopt", "provider_config", "skills", "tokens", "steer", "long_task"] as const;
export type RavoFeature = (typeof RAVO_FEATURE_ORDER)[number];

export interface SupportCell {
  level: SupportLevel;
  // A translation key under daemon.matrix.note.
  note: string;
}

const DEFAULTS: Record<RavoFeature, SupportCell> = {
  hub_chat: { level: "unverified", note: "hubChat" },
  tui_copresence: { level: "na", note: "tuiNa" },
  daemon_lifecycle: { level: "unverified", note: "lifecycle" },
  adopt: { level: "unverified", note: "adopt" },
  provider_config: { level: "na", note: "providerNa" },
  skills: { level: "unverified", note: "skills" },
  tokens: { level: "unverified", note: "tokens" },
  steer: { level: "na", note: "steerNa" },
  long_task: { level: "unverified", note: "longTask" },
};

const LIFECYCLE_OK: SupportCell = { level: "supported", note: "lifecycleOk" };
const CODEX_PROVIDERS: SupportCell = { level: "partial", note: "codexProviders" };

interface RuntimeRow {
  maturity: Maturity;
  cells: Partial<Record<RavoFeature, SupportCell>>;
}

const TABLE: Record<(typeof RUNTIME_SUPPORT_ORDER)[number], RuntimeRow> = {
  "claude-agent-sdk": { maturity: "stable", cells: { daemon_lifecycle: LIFECYCLE_OK } },
  "codex-sdk": { maturity: "stable", cells: { daemon_lifecycle: LIFECYCLE_OK, provider_config: CODEX_PROVIDERS } },
  "grok-build-acp": { maturity: "stable", cells: { daemon_lifecycle: LIFECYCLE_OK } },
  "claude-code-cli": { maturity: "stable", cells: { tui_copresence: { level: "na", note: "claudeCodeTui" } } },
  "codex-app-server": {
    maturity: "preview",
    cells: {
      tui_copresence: { level: "supported", note: "tuiOk" },
      adopt: { level: "partial", note: "codexAdopt" },
      provider_config: CODEX_PROVIDERS,
      steer: { level: "supported", note: "steerOk" },
    },
  },
  "grok-build-cli": {
    maturity: "experimental",
    cells: {
      tui_copresence: { level: "partial", note: "grokTui" },
      skills: { level: "unsupported", note: "grokSkills" },
      long_task: { level: "partial", note: "grokLongTask" },
    },
  },
  "opencode-cli": {
    maturity: "preview",
    cells: {
      tui_copresence: { level: "supported", note: "tuiOk" },
      provider_config: { level: "partial", note: "opencodeProviders" },
      long_task: { level: "unsupported", note: "opencodeLongTask" },
    },
  },
};

const known = (runtime: string): runtime is (typeof RUNTIME_SUPPORT_ORDER)[number] => (RUNTIME_SUPPORT_ORDER as readonly string[]).includes(runtime);

export function supportCell(runtime: string, feature: RavoFeature): SupportCell {
  if (!known(runtime)) return { level: "unverified", note: "unknownRuntime" };
  return TABLE[runtime].cells[feature] ?? DEFAULTS[feature];
}

export const maturityOf = (runtime: string): Maturity | null => (known(runtime) ? TABLE[runtime].maturity : null);

// The overall level of one runtime: n/a cells do not count.
export function rollupSupport(levels: readonly SupportLevel[]): SupportLevel {
  const counted = levels.filter((l) => l !== "na");
  if (counted.length === 0) return "na";
  if (counted.every((l) => l === "supported")) return "supported";
  if (counted.every((l) => l === "unsupported")) return "unsupported";
  if (counted.every((l) => l === "unverified")) return "unverified";
  return "partial";
}

export const runtimeRollup = (runtime: string): SupportLevel => rollupSupport(RAVO_FEATURE_ORDER.map((f) => supportCell(runtime, f).level));

const PROBED_ID = /^[a-z0-9][a-z0-9_-]{0,63}$/;
const PROBED_MAX = 8;

const isRecord = (v: unknown): v is Record<string, unknown> => typeof v === "object" && v !== null && !Array.isArray(v);
const supportedList = (d: HostSupervisor | null | undefined): string[] | null =>
  d && Array.isArray(d.runtimes_supported) ? d.runtimes_supported.filter((r): r is string => typeof r === "string") : null;

// Runtimes the probed daemon names that the table does not: its supported
// list first, then its readiness keys.
export function probedExtraRuntimes(daemon: HostSupervisor | null | undefined): string[] {
  const out: string[] = [];
  const add = (id: string) => {
    if (out.length < PROBED_MAX && PROBED_ID.test(id) && !known(id) && !out.includes(id)) out.push(id);
  };
  for (const id of supportedList(daemon) ?? []) add(id);
  if (daemon && isRecord(daemon.runtime_readiness)) for (const id of Object.keys(daemon.runtime_readiness)) add(id);
  return out;
}

export const matrixRuntimes = (daemon: HostSupervisor | null | undefined): string[] => [...RUNTIME_SUPPORT_ORDER, ...probedExtraRuntimes(daemon)];

export type HostBadge = "blocked" | "ready" | "undeclared" | "unchecked" | null;

// What the probed daemon says about one runtime on its own machine.
export function hostBadge(runtime: string, daemon: HostSupervisor | null | undefined): HostBadge {
  const list = supportedList(daemon);
  const map = daemon && isRecord(daemon.runtime_readiness) ? daemon.runtime_readiness : null;
  if (!map) return list && !list.includes(runtime) ? "undeclared" : null;
  const entry = map[runtime];
  const state = isRecord(entry) && typeof entry.state === "string" ? entry.state : "";
  if (state === "missing_cli" || state === "not_logged_in" || state === "no_network" || state === "unsupported_version") return "blocked";
  if (state === "ready") return "ready";
  if (list && !list.includes(runtime)) return "undeclared";
  return "unchecked";
}

export const hostBadgeText = (badge: HostBadge): string => (badge ? t(`daemon.matrix.badge.${badge}`) : "");
export const levelText = (level: SupportLevel): string => t(`daemon.matrix.level.${level}`);
