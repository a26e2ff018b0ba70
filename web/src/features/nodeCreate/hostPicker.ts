// The rows of the host picker: each daemon's name and state in a line or
// two, the runtime brands it has ready (the filter chips), the search over
// names and runtimes, and what the picker keeps for a return while the
// interface runs.
import type { HostSupervisor } from "#/hub/nodes/hostPlatform";
import { t } from "#/i18n/translate";
import { describeDaemonCapability, type CapabilityView } from "./capability";
import { daemonId, isOnline } from "./daemons";
import { readinessFor } from "./readiness";
import "./texts";

export const HOST_PICKER_SEARCH_THRESHOLD = 5;
export const HOST_PICKER_DEFAULT_MAX_NAME_CHARS = 34;
export const HOST_PICKER_PICK_GUARD_MS = 600;
export const HOST_PICKER_TWO_LINE_BELOW_PX = 316;
const MAX_SECRET_KEYS_SHOWN = 6;

export interface RuntimeBrand {
  id: string;
  label: string;
  // Which runtime ids belong to it.
  prefix: string;
  // Other words people search it by.
  aliases: readonly string[];
}

export const RUNTIME_BRANDS: readonly RuntimeBrand[] = [
  { id: "codex", label: "Codex", prefix: "codex-", aliases: [] },
  { id: "claude", label: "Claude", prefix: "claude-", aliases: ["claude code"] },
  { id: "opencode", label: "OpenCode", prefix: "opencode-", aliases: [] },
  { id: "antigravity", label: "Antigravity", prefix: "antigravity-", aliases: ["agy", "反重力"] },
  { id: "grok", label: "Grok", prefix: "grok-", aliases: [] },
];

const text = (v: unknown): string => (typeof v === "string" ? v.trim() : "");
const isRow = (v: unknown): v is Record<string, unknown> => typeof v === "object" && v !== null && !Array.isArray(v);

export function middleTruncate(name: string, max = HOST_PICKER_DEFAULT_MAX_NAME_CHARS): string {
  const points = Array.from(name);
  if (points.length <= max) return name;
  const head = Math.ceil((max - 1) / 2);
  const tail = max - 1 - head;
  return points.slice(0, head).join("") + "…" + points.slice(points.length - tail).join("");
}

export function hostBaseName(d: HostSupervisor): string {
  const alias = text(d.alias).replace(/^daemon-/, "");
  if (alias) return alias;
  const host = text(d.hostname);
  if (host) return host;
  const id = daemonId(d);
  return id ? id.slice(-8) : "server";
}

// Every runtime the daemon speaks of: those it supports, then the others it measured.
function runtimeIds(d: HostSupervisor): string[] {
  const out: string[] = [];
  const add = (id: unknown) => {
    if (typeof id === "string" && id && !out.includes(id)) out.push(id);
  };
  if (Array.isArray(d.runtimes_supported)) d.runtimes_supported.forEach(add);
  if (isRow(d.runtime_readiness)) Object.keys(d.runtime_readiness).forEach(add);
  return out;
}

export function readyRuntimes(d: HostSupervisor): string[] {
  return runtimeIds(d).filter((id) => {
    const view = readinessFor(d, id);
    return view.measured && view.state === "ready";
  });
}

export interface ReadinessChipView {
  runtime: string;
  title: string;
}

export interface ReadinessChips {
  // The runtimes a node can be created with now.
  ready: ReadinessChipView[];
  // The rest in one line ("" when there is none), with a title per runtime.
  others: string;
  othersTitle: string;
}

// A daemon's runtimes as chips: those it supports, then the others it
// measured; the ready ones each shown, the rest summed up.
export function readinessChips(d: HostSupervisor): ReadinessChips {
  const ready: ReadinessChipView[] = [];
  const titles: string[] = [];
  let blocked = 0;
  let unchecked = 0;
  for (const id of runtimeIds(d)) {
    const view = readinessFor(d, id);
    if (view.chip === "ready") {
      let title = t("hostPicker.chip.readyTitle", { runtime: id });
      if (view.version) title += t("hostPicker.chip.version", { version: view.version });
      if (view.sharedLoginWarning) title += "；" + view.sharedLoginWarning;
      ready.push({ runtime: id, title });
    } else if (view.chip === "blocked") {
      blocked += 1;
      titles.push(`${id}：${view.reason}`);
    } else {
      unchecked += 1;
      titles.push(`${id}：${view.note || t("readiness.unchecked")}`);
    }
  }
  const parts = [blocked > 0 ? t("hostPicker.chip.blocked", { b: blocked }) : "", unchecked > 0 ? t("hostPicker.chip.unchecked", { u: unchecked }) : ""].filter(Boolean);
  const others = parts.length > 0 ? t("hostPicker.chip.others", { n: blocked + unchecked }) + parts.join(t("hostPicker.chip.joiner")) : "";
  return { ready, others, othersTitle: titles.join("\n") };
}

export type HostRowKind = "offline" | "no_permission" | "blocked" | "unknown" | "online";

export interface HostPickerRow {
  id: string;
  name: string;
  // The full name, for a title when it was cut.
  fullName: string;
  kind: HostRowKind;
  status: string;
  secretKeys: string | null;
  pickable: boolean;
  // The brands it has a ready runtime of.
  brands: string[];
  // What the daemon measured of its ability to create, and when.
  capability: CapabilityView;
  chips: ReadinessChips;
  daemon: HostSupervisor;
}

const PERMISSION_REASONS = new Set(["permission_denied", "no_permission", "forbidden", "not_allowed"]);

function healthLabel(d: HostSupervisor): string {
  const level = isRow(d.host_telemetry) ? text(d.host_telemetry.alert_level) : "";
  if (level === "green") return t("hostPicker.health.green");
  if (level === "yellow") return t("hostPicker.health.yellow");
  if (level === "red") return t("hostPicker.health.red");
  return t("hostPicker.health.gray");
}

function hardware(d: HostSupervisor): string[] {
  const tel = isRow(d.host_telemetry) ? d.host_telemetry : {};
  const out: string[] = [];
  if (typeof tel.cpu_cores === "number" && tel.cpu_cores > 0) out.push(t("hostPicker.cores", { n: Math.floor(tel.cpu_cores) }));
  if (typeof tel.mem_gb === "number" && tel.mem_gb > 0) out.push(t("hostPicker.memory", { x: Math.round(tel.mem_gb * 10) / 10 }));
  return out;
}

function runtimeSummary(d: HostSupervisor): string {
  const ready = readyRuntimes(d).length;
  if (ready > 0) return t("hostPicker.runtimesReady", { n: ready });
  if (isRow(d.runtime_readiness)) return t("hostPicker.noRuntimeReady");
  const supported = Array.isArray(d.runtimes_supported) ? d.runtimes_supported.filter((r) => typeof r === "string" && r).length : 0;
  return supported > 0 ? t("hostPicker.runtimesSupported", { n: supported }) : t("hostPicker.noRuntimeReady");
}

function secretKeysLine(d: HostSupervisor): string | null {
  if (!Array.isArray(d.allowed_secret_keys)) return null;
  const keys = d.allowed_secret_keys.filter((k): k is string => typeof k === "string" && k.trim() !== "");
  if (keys.length === 0) return t("hostPicker.secretsNone");
  const shown = keys.slice(0, MAX_SECRET_KEYS_SHOWN).join(" · ");
  const more = keys.length > MAX_SECRET_KEYS_SHOWN ? t("hostPicker.secretsMore", { n: keys.length - MAX_SECRET_KEYS_SHOWN }) : "";
  return t("hostPicker.secrets", { keys: shown + more });
}

function stateOf(d: HostSupervisor): { kind: HostRowKind; status: string } {
  if (!isOnline(d)) return { kind: "offline", status: t("quickCreate.host.offline") };
  const reason = text(d.create_nodes_blocked_reason);
  if (PERMISSION_REASONS.has(reason)) return { kind: "no_permission", status: t("quickCreate.host.noPermission") };
  if (d.can_create_nodes === false) {
    return { kind: "blocked", status: /version|upgrade|too_old|outdated/i.test(reason) ? t("quickCreate.host.blockedUpgrade") : t("quickCreate.host.blockedCheck") };
  }
  if (typeof d.can_create_nodes !== "boolean") {
    return { kind: "unknown", status: [healthLabel(d), t("hostPicker.capabilityUnknown"), ...hardware(d), runtimeSummary(d)].join(" · ") };
  }
  return { kind: "online", status: [healthLabel(d), ...hardware(d), runtimeSummary(d)].join(" · ") };
}

export function brandsReady(d: HostSupervisor): string[] {
  const ready = readyRuntimes(d);
  return RUNTIME_BRANDS.filter((b) => ready.some((r) => r.startsWith(b.prefix))).map((b) => b.id);
}

export function buildHostPickerRows(daemons: readonly HostSupervisor[], maxName = HOST_PICKER_DEFAULT_MAX_NAME_CHARS, now: number = Date.now()): HostPickerRow[] {
  const rows = daemons.map((d) => {
    const fullName = hostBaseName(d);
    const state = stateOf(d);
    return {
      id: daemonId(d),
      name: middleTruncate(fullName, maxName),
      fullName,
      ...state,
      secretKeys: secretKeysLine(d),
      pickable: state.kind === "online" || state.kind === "unknown",
      brands: brandsReady(d),
      capability: describeDaemonCapability(d, now),
      chips: readinessChips(d),
      daemon: d,
    };
  });
  // Two hosts that read the same are told apart by the end of their ids.
  const seen = new Map<string, number>();
  for (const r of rows) seen.set(r.name, (seen.get(r.name) ?? 0) + 1);
  for (const r of rows) {
    if ((seen.get(r.name) ?? 0) > 1 && r.id) r.name = `${r.name} · ${r.id.slice(-4)}`;
  }
  return rows;
}

export interface BrandChip {
  id: string;
  label: string;
  count: number;
}

// One chip per brand that some host has ready, with how many hosts have it.
export function brandChips(rows: readonly HostPickerRow[]): BrandChip[] {
  return RUNTIME_BRANDS.map((b) => ({ id: b.id, label: b.label, count: rows.filter((r) => r.brands.includes(b.id)).length })).filter((c) => c.count > 0);
}

function searchText(row: HostPickerRow): string {
  const d = row.daemon;
  const ids = runtimeIds(d);
  const brands = RUNTIME_BRANDS.filter((b) => ids.some((r) => r.startsWith(b.prefix))).flatMap((b) => [b.label, ...b.aliases]);
  return [row.fullName, row.name, text(d.alias), text(d.hostname), ...ids, ...brands].join("\n").toLowerCase();
}

export function filterHostRows(rows: readonly HostPickerRow[], query: string, brand: string | null): HostPickerRow[] {
  const q = query.trim().toLowerCase();
  return rows.filter((r) => (!brand || r.brands.includes(brand)) && (!q || searchText(r).includes(q)));
}

export const searchOffered = (count: number): boolean => count >= HOST_PICKER_SEARCH_THRESHOLD;

// A pick is taken once per guard time, and only of a host that can create.
export class PickGuard {
  private last = -Infinity;
  constructor(private readonly now: () => number = Date.now) {}
  accept(row: Pick<HostPickerRow, "pickable">): boolean {
    if (!row.pickable) return false;
    const at = this.now();
    if (at - this.last < HOST_PICKER_PICK_GUARD_MS) return false;
    this.last = at;
    return true;
  }
}

// What the picker shows again on a return: per profile and network, in
// memory only.
export interface HostPickerRestore {
  query: string;
  brand: string | null;
  scrollTop: number;
  focused: string | null;
}

const restored = new Map<string, HostPickerRestore>();

export const hostPickerRestoreKey = (profileId: string | undefined, networkId: string | undefined): string => JSON.stringify([profileId ?? "", networkId ?? ""]);

export const recallHostPicker = (key: string): HostPickerRestore | undefined => restored.get(key);

export function rememberHostPicker(key: string, state: HostPickerRestore): void {
  restored.set(key, state);
}

export function forgetHostPicker(key?: string): void {
  if (key === undefined) restored.clear();
  else restored.delete(key);
}

// A failed read that means the sign-in no longer holds.
export function looksSignedOut(error: string): boolean {
  return /\b40[13]\b|unauthorized|forbidden|auth_required|invalid_token|token_expired|not_network_member|user_token_required|node_owner_restricted|permission/i.test(error);
}
