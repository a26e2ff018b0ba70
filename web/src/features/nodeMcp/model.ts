// The communication settings of a node: who may edit them, the draft, the
// checks of a peer entry, the plan of a save, the save's steps in order, and
// how a failed step reads.
import { redactSecrets } from "#/platform/redact";
import { t } from "#/i18n/translate";
import "./texts";

type Row = Record<string, unknown>;
const isRow = (v: unknown): v is Row => typeof v === "object" && v !== null && !Array.isArray(v);

export const PERMISSION_MODES = ["normal", "readonly", "restricted"] as const;
export type PermissionMode = (typeof PERMISSION_MODES)[number];
export const MAX_PEER_ALLOWLIST_ITEMS = 64;
export const MAX_NODE_CHANNELS = 16;
export const MAX_UPLOAD_ALLOWLIST_ITEMS = 16;
export const MAX_UPLOAD_ALLOWLIST_ENTRY_LEN = 200;
export const SAFE_PERMISSION_MODES = ["default", "acceptEdits", "plan", "dontAsk"] as const;
export type SafePermissionMode = (typeof SAFE_PERMISSION_MODES)[number];
export const LOCKED_FLAG_KEYS = ["dangerouslySkipPermissions", "copresenceFullAccess", "codexCopresenceFullAccess", "approvalPolicy", "sandboxMode"] as const;
export const UPLOAD_FLAG_KEYS = ["uploadAllowlist", "upload_allowlist", "uploadRoots", "upload_roots"] as const;

export const readPermissionMode = (v: unknown): PermissionMode => (PERMISSION_MODES.includes(v as PermissionMode) ? (v as PermissionMode) : "normal");

const CREDENTIAL_WORDS = ["token", "secret", "password", "passwd", "apikey", "auth", "cookie", "credential", "privatekey"];
export const isCredentialLikeKey = (key: string): boolean => {
  const folded = key.toLowerCase().replace(/[\s_-]/g, "");
  return CREDENTIAL_WORDS.some((w) => folded.includes(w));
};
// What a config patch may never carry, whatever the draft holds.
export const isLockedFlagKey = (key: string): boolean => (LOCKED_FLAG_KEYS as readonly string[]).includes(key) || isCredentialLikeKey(key);

export interface SafeFlagsDraft {
  timeout: string;
  maxTurns: string;
  budget: string;
  permissionMode: SafePermissionMode | "";
  skipGitRepoCheck: "true" | "false" | "unset";
}

export interface McpDraft {
  permissionMode: PermissionMode;
  peerMode: "restricted" | "unrestricted";
  peers: readonly string[];
  channels: readonly string[];
  uploadAllowlist: readonly string[];
  flags: SafeFlagsDraft;
}

const peersOf = (node: Row): string[] => {
  const list = node.peer_allowlist ?? node.peers;
  return Array.isArray(list) ? list.filter((p): p is string => typeof p === "string") : [];
};

const uniqueTexts = (items: readonly unknown[], cap: number): string[] => {
  const out: string[] = [];
  for (const item of items) {
    if (typeof item !== "string") continue;
    const entry = item.trim();
    if (entry && !out.includes(entry)) out.push(entry);
    if (out.length >= cap) break;
  }
  return out;
};

// A list, a JSON list in a text, or a text of names split at blanks and commas.
export function readChannelList(value: unknown): string[] | null {
  if (Array.isArray(value)) return uniqueTexts(value, MAX_NODE_CHANNELS * 4);
  if (typeof value !== "string") return null;
  const text = value.trim();
  if (text.startsWith("[")) {
    try {
      const parsed: unknown = JSON.parse(text);
      if (Array.isArray(parsed)) return uniqueTexts(parsed, MAX_NODE_CHANNELS * 4);
    } catch {
      // Not a JSON list: read it as names.
    }
  }
  return uniqueTexts(text.split(/[\s,]+/), MAX_NODE_CHANNELS * 4);
}

export function readUploadAllowlist(flags: Row | null): string[] | null {
  if (!flags) return null;
  for (const key of UPLOAD_FLAG_KEYS) {
    const value = flags[key];
    if (Array.isArray(value)) return uniqueTexts(value, MAX_UPLOAD_ALLOWLIST_ITEMS);
    if (value === null) return [];
  }
  return [];
}

const numberText = (v: unknown): string => (typeof v === "number" && Number.isFinite(v) ? String(v) : typeof v === "string" ? v : "");

export function readSafeFlags(flags: Row): SafeFlagsDraft {
  const mode = flags.permissionMode;
  const skip = flags.skipGitRepoCheck;
  return {
    timeout: numberText(flags.timeout),
    maxTurns: numberText(flags.maxTurns),
    budget: numberText(flags.budget),
    permissionMode: SAFE_PERMISSION_MODES.includes(mode as SafePermissionMode) ? (mode as SafePermissionMode) : "",
    skipGitRepoCheck: skip === true ? "true" : skip === false ? "false" : "unset",
  };
}

const snapshotOf = (node: Row): Row => (isRow(node.config_snapshot) ? node.config_snapshot : {});
// The flags in force: the configuration's, else those the node last reported.
export const effectiveFlags = (node: Row, config: Row | null): Row | null => (config && isRow(config.flags) ? config.flags : isRow(snapshotOf(node).flags) ? (snapshotOf(node).flags as Row) : null);
export const effectiveChannels = (node: Row, config: Row | null, session: Row | null): string[] | null =>
  readChannelList(config?.channels) ?? readChannelList(node.channels) ?? readChannelList(snapshotOf(node).channels) ?? readChannelList(session?.channels);

export function buildNodeMcpEditDraft(node: Row, config: Row | null = null, session: Row | null = null): McpDraft {
  const peers = peersOf(node);
  const flags = effectiveFlags(node, config) ?? {};
  return {
    permissionMode: readPermissionMode(node.permission_mode),
    peerMode: peers.length > 0 ? "restricted" : "unrestricted",
    peers,
    channels: effectiveChannels(node, config, session) ?? [],
    uploadAllowlist: readUploadAllowlist(flags) ?? [],
    flags: readSafeFlags(flags),
  };
}

export type ConfigLoad = "loading" | "loaded" | "unavailable" | "failed";

export type EditAvailability =
  | { permissions: true; remote: true }
  | { permissions: true; remote: false; remoteReason: string }
  | { permissions: false; remote: false; reason: string };

export function resolveNodeMcpEditAvailability(input: { readOnly: boolean; node: Row | null; config?: Row | null; configLoad?: ConfigLoad }): EditAvailability {
  if (input.readOnly) return { permissions: false, remote: false, reason: t("nodeMcp.readOnly") };
  const can = input.node?.viewer_can;
  if (!isRow(can) || can.permission_mode !== true) return { permissions: false, remote: false, reason: t("nodeMcp.noRight") };
  const load = input.configLoad ?? "unavailable";
  if (load === "loading") return { permissions: true, remote: false, remoteReason: t("nodeMcp.remote.loading") };
  if (load !== "loaded" || !input.config) return { permissions: true, remote: false, remoteReason: t("nodeMcp.remote.unavailable") };
  if (input.config.config_update_capable !== true) return { permissions: true, remote: false, remoteReason: t("nodeMcp.remote.notCapable") };
  return { permissions: true, remote: true };
}

export function validatePeerEntry(raw: string, peers: readonly string[]): string | null {
  const entry = raw.trim();
  if (!entry) return t("nodeMcp.peer.empty");
  if (peers.length >= MAX_PEER_ALLOWLIST_ITEMS) return t("nodeMcp.peer.full", { max: MAX_PEER_ALLOWLIST_ITEMS });
  // JavaScript's \s covers the ideographic space and the BOM too.
  if (!/^[^\s\p{Cc}]{1,128}$/u.test(entry)) return t("nodeMcp.peer.invalid");
  if (peers.includes(entry)) return t("nodeMcp.peer.duplicate");
  return null;
}

export function validateChannelEntry(raw: string, channels: readonly string[]): string | null {
  const entry = raw.trim();
  if (!entry) return t("nodeMcp.channel.empty");
  if (channels.length >= MAX_NODE_CHANNELS) return t("nodeMcp.channel.full", { max: MAX_NODE_CHANNELS });
  if (!/^(server|plugin):[A-Za-z0-9][A-Za-z0-9._-]{0,63}$/.test(entry)) return t("nodeMcp.channel.invalid");
  if (channels.includes(entry)) return t("nodeMcp.channel.duplicate");
  return null;
}

const SENSITIVE_SEGMENTS = [".git", ".ravo", ".ssh", ".gnupg", ".aws", ".codex", ".claude", ".grok", "codex-home"];
const isEnvFile = (seg: string) => seg === ".env" || seg.startsWith(".env.") || seg.endsWith(".env") || seg === ".envrc" || seg.startsWith(".envrc.");

export function validateUploadAllowlistEntry(raw: string, entries: readonly string[]): string | null {
  if (/\p{Cc}/u.test(raw)) return t("nodeMcp.upload.control");
  const entry = raw.trim();
  if (!entry) return t("nodeMcp.upload.empty");
  if (Array.from(entry).length > MAX_UPLOAD_ALLOWLIST_ENTRY_LEN) return t("nodeMcp.upload.long", { max: MAX_UPLOAD_ALLOWLIST_ENTRY_LEN });
  if (entries.length >= MAX_UPLOAD_ALLOWLIST_ITEMS) return t("nodeMcp.upload.full", { max: MAX_UPLOAD_ALLOWLIST_ITEMS });
  if (entries.includes(entry)) return t("nodeMcp.upload.duplicate");
  if (/^[\\/]+$/.test(entry) || /^[A-Za-z]:[\\/]*$/.test(entry)) return t("nodeMcp.upload.root");
  const segments = entry.split(/[\\/]+/).filter((s) => s !== "");
  if (entry === "~" || /^~[\\/]/.test(entry) || segments.some((s) => s === "$HOME" || s === "${HOME}" || s === "%USERPROFILE%")) return t("nodeMcp.upload.home");
  if (entry === "." || entry === ".." || segments.includes("..")) return t("nodeMcp.upload.parent");
  if (segments.some((s) => SENSITIVE_SEGMENTS.includes(s) || isEnvFile(s))) return t("nodeMcp.upload.sensitive");
  return null;
}

// A whole number as typed: Number() alone would take "", " 12 " and "1e3".
const wholeIn = (text: string, min: number, max: number) => /^\d+$/.test(text) && Number(text) >= min && Number(text) <= max;

export type FlagErrors = Partial<Record<keyof SafeFlagsDraft, string>>;

export function validateSafeFlagsDraft(flags: SafeFlagsDraft): FlagErrors {
  const errors: FlagErrors = {};
  const timeout = flags.timeout.trim();
  const turns = flags.maxTurns.trim();
  const budget = flags.budget.trim();
  if (timeout && !wholeIn(timeout, 1000, 3600000)) errors.timeout = t("nodeMcp.flags.timeoutInvalid");
  if (turns && !wholeIn(turns, 1, 500)) errors.maxTurns = t("nodeMcp.flags.maxTurnsInvalid");
  if (budget && !(/^\d+(\.\d{1,4})?$/.test(budget) && Number(budget) >= 0.01 && Number(budget) <= 1000)) errors.budget = t("nodeMcp.flags.budgetInvalid");
  if (flags.permissionMode !== "" && !SAFE_PERMISSION_MODES.includes(flags.permissionMode)) errors.permissionMode = t("nodeMcp.flags.modeInvalid");
  return errors;
}

// The changed safe flags as the patch carries them: an emptied field is
// null, so the Hub drops it instead of keeping an old value.
export function changedSafeFlags(before: SafeFlagsDraft, after: SafeFlagsDraft): Record<string, unknown> {
  const out: Record<string, unknown> = {};
  const numeric = (text: string) => (text.trim() === "" ? null : Number(text.trim()));
  for (const key of ["timeout", "maxTurns", "budget"] as const) {
    if (before[key].trim() !== after[key].trim()) out[key] = numeric(after[key]);
  }
  if (before.permissionMode !== after.permissionMode) out.permissionMode = after.permissionMode || null;
  if (before.skipGitRepoCheck !== after.skipGitRepoCheck) out.skipGitRepoCheck = after.skipGitRepoCheck === "unset" ? null : after.skipGitRepoCheck === "true";
  for (const key of Object.keys(out)) if (isLockedFlagKey(key)) delete out[key];
  return out;
}

export interface ConfigPatchStep {
  channels?: string[];
  flags?: Record<string, unknown>;
}

export type McpStep = { kind: "permission"; mode: PermissionMode } | { kind: "peers"; peers: string[] | null } | { kind: "config"; patch: ConfigPatchStep };
export type McpPlan = { ok: true; steps: McpStep[]; changes: string[]; warnings: string[] } | { ok: false; error: string };

const sameList = (a: readonly string[], b: readonly string[]) => a.length === b.length && a.every((v, i) => v === b[i]);

export function buildNodeMcpEditPlan(before: McpDraft, after: McpDraft, options: { remote?: boolean } = {}): McpPlan {
  const steps: McpStep[] = [];
  const changes: string[] = [];
  const warnings: string[] = [];
  if (after.permissionMode !== before.permissionMode) {
    steps.push({ kind: "permission", mode: after.permissionMode });
    changes.push(t("nodeMcp.change.mode", { value: t(`nodeMcp.mode.${after.permissionMode}`) }));
  }
  if (after.peerMode === "restricted" && after.peers.length === 0) return { ok: false, error: t("nodeMcp.peer.emptyRestricted") };
  const wasOpen = before.peerMode === "unrestricted";
  const isOpen = after.peerMode === "unrestricted";
  if (wasOpen !== isOpen || (!isOpen && !sameList(before.peers, after.peers))) {
    steps.push({ kind: "peers", peers: isOpen ? null : [...after.peers] });
    changes.push(isOpen ? t("nodeMcp.change.peersOpen") : t("nodeMcp.change.peers", { count: after.peers.length }));
  }
  if (options.remote) {
    // The entries were checked as they were added; a draft that came another
    // way is checked again before anything is sent.
    for (let i = 0; i < after.channels.length; i++) {
      const error = validateChannelEntry(after.channels[i]!, after.channels.slice(0, i));
      if (error) return { ok: false, error: `${after.channels[i]}: ${error}` };
    }
    for (let i = 0; i < after.uploadAllowlist.length; i++) {
      const error = validateUploadAllowlistEntry(after.uploadAllowlist[i]!, after.uploadAllowlist.slice(0, i));
      if (error) return { ok: false, error: `${after.uploadAllowlist[i]}: ${error}` };
    }
    const flagError = Object.values(validateSafeFlagsDraft(after.flags))[0];
    if (flagError) return { ok: false, error: flagError };
    const patch: ConfigPatchStep = {};
    const flags = changedSafeFlags(before.flags, after.flags);
    const flagKeys = Object.keys(flags);
    if (!sameList(before.channels, after.channels)) {
      patch.channels = [...after.channels];
      changes.push(t("nodeMcp.change.channels", { count: after.channels.length }));
    }
    if (!sameList(before.uploadAllowlist, after.uploadAllowlist)) {
      flags.uploadAllowlist = after.uploadAllowlist.length > 0 ? [...after.uploadAllowlist] : null;
      changes.push(after.uploadAllowlist.length > 0 ? t("nodeMcp.change.upload", { count: after.uploadAllowlist.length }) : t("nodeMcp.change.uploadCleared"));
    }
    if (flagKeys.length > 0) changes.push(t("nodeMcp.change.flags", { keys: flagKeys.join(", ") }));
    if (Object.keys(flags).length > 0) patch.flags = flags;
    if (patch.channels || patch.flags) {
      steps.push({ kind: "config", patch });
      warnings.push(t("nodeMcp.warn.restart"));
      if (Object.hasOwn(flags, "uploadAllowlist")) warnings.push(t("nodeMcp.warn.adminOnly"));
    }
  }
  return { ok: true, steps, changes, warnings };
}

export interface StepFailure {
  status?: number;
  error: string;
  // The request may have arrived: no answer, or a time-out on the way.
  uncertain?: boolean;
}

// Control characters out, secrets redacted, then addresses and home paths,
// and only then the cut: nothing secret survives in a shortened text.
export function sanitizeMcpErrorText(raw: string): string {
  let s = raw.replace(/\p{Cc}/gu, " ");
  s = redactSecrets(s);
  s = s.replace(/(token|secret|password|passwd|api[_-]?key|authorization|cookie)\s*[:=]\s*\S+/gi, "$1=[redacted]");
  s = s.replace(/\b[a-z][a-z0-9+.-]*:\/\/\S+/gi, "[url]");
  s = s.replace(/(~|\/home\/|\/Users\/|\/root\b|\/etc\/|\/var\/|[A-Za-z]:\\)\S*/g, "[path]");
  s = s.replace(/\s+/g, " ").trim();
  const chars = Array.from(s);
  return chars.length > 160 ? chars.slice(0, 160).join("") + "…" : s;
}

export function formatNodeMcpSaveError(f: StepFailure): string {
  const e = f.error.toLowerCase();
  if (f.status === 409 || /conflict|revision/.test(e)) return t("nodeMcp.error.conflict");
  if (f.status === 404 || f.status === 501) return t("nodeMcp.error.unsupported");
  if (f.uncertain || f.status === 408 || (f.status !== undefined && f.status >= 500)) return t("nodeMcp.error.uncertain");
  if (e.includes("insufficient_role_for_security_flag")) return t("nodeMcp.error.adminOnly");
  if (f.status === 403 || /permission_denied|forbidden|not_allowed/.test(e)) return t("nodeMcp.error.forbidden");
  return sanitizeMcpErrorText(f.error) || "Update failed";
}

type StepAnswer = { ok: true } | ({ ok: false } & StepFailure);

export interface SaveDeps {
  putMode(mode: PermissionMode): Promise<StepAnswer>;
  putPeers(peers: string[] | null): Promise<StepAnswer>;
  updateConfig?(patch: ConfigPatchStep): Promise<({ ok: true } & { applyMode?: unknown }) | ({ ok: false } & StepFailure)>;
}

export type SaveResult = { ok: true; message: string; restarting: boolean } | { ok: false; message: string; applied: string[] };

const STEP_LABEL: Record<McpStep["kind"], string> = { permission: "nodeMcp.step.permission", peers: "nodeMcp.step.peers", config: "nodeMcp.step.config" };

// Strictly one step after another: the first failure stops the save and
// says which steps had already been applied.
export async function executeNodeMcpConfigSave(steps: readonly McpStep[], deps: SaveDeps): Promise<SaveResult> {
  const applied: string[] = [];
  let restarting = false;
  for (const step of steps) {
    let answer: StepAnswer;
    if (step.kind === "permission") answer = await deps.putMode(step.mode);
    else if (step.kind === "peers") answer = await deps.putPeers(step.peers);
    else if (!deps.updateConfig) answer = { ok: false, status: 501, error: "unsupported" };
    else {
      const reply = await deps.updateConfig(step.patch);
      // Only a hot apply spares the node its restart.
      if (reply.ok) restarting = reply.applyMode !== "hot";
      answer = reply;
    }
    if (!answer.ok) {
      const text = formatNodeMcpSaveError(answer);
      const message = applied.length > 0 ? t("nodeMcp.partial", { applied: applied.join("、") }) + text : text;
      return { ok: false, message, applied };
    }
    applied.push(t(STEP_LABEL[step.kind]));
  }
  return { ok: true, restarting, message: restarting ? t("nodeMcp.savedRestarting") : t("nodeMcp.saved") };
}
