// The rules of the node's permission settings: list input, the simple
// presets read back from what the Hub holds, and edits kept as differences
// from the copy they started from, so that a save replays only what the
// user changed on top of the Hub's newest lists.
import type { Grant } from "#/hub/access";
import { redactSecrets } from "#/platform/redact";

export const NODE_PERMISSION_MODES = ["normal", "readonly", "restricted"] as const;
export type PermissionMode = (typeof NODE_PERMISSION_MODES)[number];
export const ANY_PERSON_ENTRY = "user:*";
export const DEPT_ENTRY_PREFIX = "dept:";
export const STRICT_ENTRY = "!strict";
export const ALWAYS_TOOLS: readonly string[] = ["get_inbox", "ack_inbox", "send_reply", "report_status"];
export const GRANT_CAPABILITIES = ["schedules", "board", "rules", "permissions", "node_lifecycle", "node_delete"] as const;
export const MANAGE_CAPABILITIES: readonly string[] = ["schedules", "board", "rules"];
export const LIFECYCLE_CAPABILITIES: readonly string[] = ["node_lifecycle", "node_delete"];
export const EDIT_ONLY_CAPABILITIES: readonly string[] = ["permissions", "node_lifecycle", "node_delete"];
export const MAX_PEERS = 200;
export const MAX_TOOLS = 500;

export const readMode = (value: unknown): PermissionMode =>
  (NODE_PERMISSION_MODES as readonly unknown[]).includes(value) ? (value as PermissionMode) : "normal";

// Entries as typed: split on spaces, commas and the Chinese comma and
// enumeration mark; the first of duplicates stays.
export function parseListInput(text: string): string[] {
  const out: string[] = [];
  for (const part of text.split(/[\s,，、]+/u)) {
    const entry = part.trim();
    if (entry && !out.includes(entry)) out.push(entry);
  }
  return out;
}

export type ListCheck = { ok: true; list: string[] | null } | { ok: false; reason: "only_always"; tools: string[] } | { ok: false; reason: "only_strict" };

// What a tool list saves as: the always-allowed tools are left out; a list
// made only of them is refused rather than read as "unrestricted".
export function toolListToSave(entries: readonly string[]): ListCheck {
  if (entries.length === 0) return { ok: true, list: null };
  const kept = entries.filter((e) => !ALWAYS_TOOLS.includes(e));
  if (kept.length === 0) return { ok: false, reason: "only_always", tools: [...entries] };
  return { ok: true, list: kept };
}

export const senders = (entries: readonly string[] | null | undefined): string[] => (entries ?? []).filter((e) => e !== STRICT_ENTRY);

// An inbox list holding only the strict marker has no sender in it: it is
// refused, as is switching strict on without one.
export function inboxListToSave(entries: readonly string[], strict: boolean): ListCheck {
  const named = senders(entries);
  if (named.length === 0) return strict || entries.includes(STRICT_ENTRY) ? { ok: false, reason: "only_strict" } : { ok: true, list: null };
  return { ok: true, list: strict ? [...named, STRICT_ENTRY] : named };
}

export interface NodeOwnerFacts {
  ownerUserId?: string;
  ownerName?: string;
  departmentId?: string;
}

export const ownerEntry = (f: NodeOwnerFacts): string | null => (f.ownerUserId ? `user:${f.ownerUserId}` : f.ownerName ? `user:${f.ownerName}` : null);
const ownerForms = (f: NodeOwnerFacts): string[] => [f.ownerUserId, f.ownerName].filter((v): v is string => !!v).map((v) => `user:${v}`);
const deptEntry = (f: NodeOwnerFacts): string | null => (f.departmentId ? DEPT_ENTRY_PREFIX + f.departmentId : null);

export type Reach = "all" | "owner" | "dept" | "custom";

// Sets, not sequences: the Hub may keep the entries in any order, and the
// strict marker says nothing about who is on the list.
export function deriveReach(list: readonly string[] | null | undefined, f: NodeOwnerFacts): Reach {
  if (list == null) return "all";
  const named = new Set(senders(list));
  if (named.size === 0) return "all";
  const owners = ownerForms(f);
  const rest = [...named].filter((e) => !owners.includes(e));
  const hasOwner = rest.length < named.size;
  if (hasOwner && rest.length === 0) return "owner";
  const dept = deptEntry(f);
  if (hasOwner && dept && rest.length === 1 && rest[0] === dept) return "dept";
  return "custom";
}

// The list a preset saves; null for "all" and for a preset the node's facts
// cannot support.
export function reachInbox(reach: Exclude<Reach, "custom">, f: NodeOwnerFacts): { ok: true; list: string[] | null } | { ok: false; error: "no_owner" | "no_department" } {
  if (reach === "all") return { ok: true, list: null };
  const owner = ownerEntry(f);
  if (!owner) return { ok: false, error: "no_owner" };
  if (reach === "owner") return { ok: true, list: [owner] };
  const dept = deptEntry(f);
  if (!dept) return { ok: false, error: "no_department" };
  return { ok: true, list: [dept, owner] };
}

const REACH_WIDTH: Record<Reach, number> = { all: 3, dept: 2, custom: 1, owner: 0 };
export const narrows = (from: Reach, to: Reach): boolean => REACH_WIDTH[to] < REACH_WIDTH[from];

// ---- grants ----------------------------------------------------------------

export const grantKey = (g: Pick<Grant, "capability" | "scope_kind" | "scope_id">): string =>
  `${g.capability}\0${g.scope_kind}\0${g.scope_kind === "network" ? "" : g.scope_id}`;

const normalGrant = (g: Grant): Grant => ({ capability: g.capability, scope_kind: g.scope_kind, scope_id: g.scope_kind === "network" ? "" : g.scope_id ?? "", level: g.level });

export interface GrantDiff {
  added: Grant[];
  removed: Grant[];
  // The slot stays; only its level moves.
  changed: Array<{ from: Grant; to: Grant }>;
}

export function diffGrants(before: readonly Grant[], after: readonly Grant[]): GrantDiff {
  const old = new Map(before.map((g) => [grantKey(g), normalGrant(g)]));
  const now = new Map(after.map((g) => [grantKey(g), normalGrant(g)]));
  const diff: GrantDiff = { added: [], removed: [], changed: [] };
  for (const [key, g] of now) {
    const was = old.get(key);
    if (!was) diff.added.push(g);
    else if (was.level !== g.level) diff.changed.push({ from: was, to: g });
  }
  for (const [key, g] of old) if (!now.has(key)) diff.removed.push(g);
  return diff;
}

export const emptyGrantDiff = (d: GrantDiff): boolean => d.added.length + d.removed.length + d.changed.length === 0;

// Replays the user's changes on the Hub's newest list: a grant someone
// else added meanwhile stays, and one the user removed goes even if its
// level was changed elsewhere.
export function applyGrantDiff(current: readonly Grant[], diff: GrantDiff): Grant[] {
  const out = new Map(current.map((g) => [grantKey(g), normalGrant(g)]));
  for (const g of diff.removed) out.delete(grantKey(g));
  for (const { to } of diff.changed) out.set(grantKey(to), to);
  for (const g of diff.added) out.set(grantKey(g), g);
  return [...out.values()];
}

export interface ListDiff {
  added: string[];
  removed: string[];
}

export function diffList(before: readonly string[] | null, after: readonly string[] | null): ListDiff {
  const b = before ?? [];
  const a = after ?? [];
  return { added: a.filter((e) => !b.includes(e)), removed: b.filter((e) => !a.includes(e)) };
}

// The same for a list: null stays "unrestricted" only when the user cleared
// it, or when nothing is left after the replay and the user's list was empty.
export function applyListDiff(current: readonly string[] | null, diff: ListDiff, mine: readonly string[] | null): string[] | null {
  if (mine === null) return null;
  const out = (current ?? []).filter((e) => !diff.removed.includes(e));
  for (const e of diff.added) if (!out.includes(e)) out.push(e);
  return out;
}

export type Role = "readonly" | "member" | "dept" | "network" | "custom";

const manageSet = (offered: readonly string[]) => MANAGE_CAPABILITIES.filter((c) => offered.includes(c));

export function deriveRole(mode: unknown, grants: readonly Grant[], offered: readonly string[] = MANAGE_CAPABILITIES): Role {
  const m = readMode(mode);
  if (grants.length === 0) return m === "readonly" ? "readonly" : m === "normal" ? "member" : "custom";
  if (m !== "normal") return "custom";
  const caps = manageSet(offered);
  if (caps.length === 0 || grants.length !== caps.length) return "custom";
  const scope = grants[0];
  const same = grants.every((g) => g.level === "edit" && g.scope_kind === scope.scope_kind && (g.scope_kind === "network" || g.scope_id === scope.scope_id));
  if (!same || !caps.every((c) => grants.some((g) => g.capability === c))) return "custom";
  if (scope.scope_kind === "network") return "network";
  if (scope.scope_kind === "department" && scope.scope_id) return "dept";
  return "custom";
}

export function roleSettings(role: Exclude<Role, "custom">, departmentId: string | undefined, offered: readonly string[] = MANAGE_CAPABILITIES): { mode: PermissionMode; grants: Grant[] } | null {
  if (role === "readonly") return { mode: "readonly", grants: [] };
  if (role === "member") return { mode: "normal", grants: [] };
  if (role === "dept" && !departmentId) return null;
  const scope = role === "network" ? { scope_kind: "network", scope_id: "" } : { scope_kind: "department", scope_id: departmentId as string };
  return { mode: "normal", grants: manageSet(offered).map((capability) => ({ capability, ...scope, level: "edit" })) };
}

// Lifecycle grants need a Hub that knows them: its health answered, the
// grants route exists, and it names one of the two capabilities.
export function lifecycleGrantsOffered(f: { healthAnswered: boolean; grantsStatus: number; capabilities?: readonly string[] }): boolean {
  return f.healthAnswered && f.grantsStatus !== 404 && !!f.capabilities?.some((c) => LIFECYCLE_CAPABILITIES.includes(c));
}

// ---- texts -----------------------------------------------------------------

export interface SaveFailure {
  error?: string;
  status?: number;
  reason?: string;
  hint?: string;
  message?: string;
}

export type Translate = (key: string, params?: Record<string, unknown>) => string;

export function allowlistErrorText(f: SaveFailure, t: Translate): string {
  const code = f.error ?? "";
  if (code === "node_permission_denied") {
    const reason = f.reason ? reasonText(f.reason, t) : "";
    const text = t("nodePerms.error.denied", { reason: f.reason ?? "", text: reason || redactSecrets(f.message ?? "") || code });
    return f.hint ? `${text} ${t("nodePerms.error.hint", { hint: redactSecrets(f.hint) })}` : text;
  }
  if (code === "user_token_required") return t("nodePerms.error.userToken");
  if (code === "permission_denied" || f.status === 403) return t("nodePerms.error.forbidden");
  if (code === "node_not_found" || f.status === 404) return t("nodePerms.error.notFound");
  if (code === "too_many_peers" || code === "too_many_senders") return t("nodePerms.error.tooMany", { max: MAX_PEERS });
  if (code === "too_many_tools") return t("nodePerms.error.tooMany", { max: MAX_TOOLS });
  if (code === "invalid_peers" || code === "invalid_senders" || code === "invalid_tools") return t("nodePerms.error.invalidList");
  return t("nodePerms.error.generic", { error: redactSecrets(code) || t("nodePerms.error.network") });
}

export function modeErrorText(f: SaveFailure, t: Translate): string {
  if (f.status === 403) return t("nodePerms.mode.forbidden");
  if (f.status === 404 || f.error === "node_not_found") return t("nodePerms.error.notFound");
  return t("nodePerms.error.generic", { error: redactSecrets(f.error ?? "") || t("nodePerms.error.network") });
}

export function grantErrorText(f: SaveFailure, t: Translate): string {
  const code = f.error ?? "";
  if (f.status === 403 || code === "forbidden") return t("nodePerms.grant.forbidden");
  if (code === "capability_not_supported") return t("nodePerms.grant.unsupported");
  if (code === "invalid_level") return t("nodePerms.grant.invalidLevel");
  if (code === "department_not_found" || code === "node_not_found") return t("nodePerms.grant.scopeGone");
  return t("nodePerms.error.generic", { error: redactSecrets(code) || t("nodePerms.error.network") });
}

export const PERMISSION_REASON_CODES = [
  "mode_readonly",
  "mode_restricted_not_assigned",
  "peer_not_allowed",
  "sender_not_allowed",
  "tool_not_allowed",
  "secret_transport_plain",
  "secret_transport_unknown",
  "empty_allowlist_ambiguous",
] as const;

export const reasonText = (code: string, t: Translate): string =>
  (PERMISSION_REASON_CODES as readonly string[]).includes(code) ? t(`nodePerms.reason.${code}`) : t("nodePerms.reason.unknown", { code });
