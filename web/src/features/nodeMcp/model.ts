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

export const readPermissionMode = (v: unknown): PermissionMode => (PERMISSION_MODES.includes(v as PermissionMode) ? (v as PermissionMode) : "normal");

export interface McpDraft {
  permissionMode: PermissionMode;
  peerMode: "restricted" | "unrestricted";
  peers: readonly string[];
}

const peersOf = (node: Row): string[] => {
  const list = node.peer_allowlist ?? node.peers;
  return Array.isArray(list) ? list.filter((p): p is string => typeof p === "string") : [];
};

export function buildNodeMcpEditDraft(node: Row): McpDraft {
  const peers = peersOf(node);
  return { permissionMode: readPermissionMode(node.permission_mode), peerMode: peers.length > 0 ? "restricted" : "unrestricted", peers };
}

export type EditAvailability = { permissions: true } | { permissions: false; reason: string };

export function resolveNodeMcpEditAvailability(input: { readOnly: boolean; node: Row | null }): EditAvailability {
  if (input.readOnly) return { permissions: false, reason: t("nodeMcp.readOnly") };
  const can = input.node?.viewer_can;
  if (!isRow(can) || can.permission_mode !== true) return { permissions: false, reason: t("nodeMcp.noRight") };
  return { permissions: true };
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

export type McpStep = { kind: "permission"; mode: PermissionMode } | { kind: "peers"; peers: string[] | null };
export type McpPlan = { ok: true; steps: McpStep[]; changes: string[] } | { ok: false; error: string };

const sameList = (a: readonly string[], b: readonly string[]) => a.length === b.length && a.every((v, i) => v === b[i]);

export function buildNodeMcpEditPlan(before: McpDraft, after: McpDraft): McpPlan {
  const steps: McpStep[] = [];
  const changes: string[] = [];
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
  return { ok: true, steps, changes };
}

export interface StepFailure {
  status?: number;
  error: string;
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
  if (f.status === 408 || (f.status !== undefined && f.status >= 500)) return t("nodeMcp.error.uncertain");
  if (e.includes("insufficient_role_for_security_flag")) return t("nodeMcp.error.adminOnly");
  if (f.status === 403 || /permission_denied|forbidden|not_allowed/.test(e)) return t("nodeMcp.error.forbidden");
  return sanitizeMcpErrorText(f.error) || "Update failed";
}

export interface SaveDeps {
  putMode(mode: PermissionMode): Promise<{ ok: true } | ({ ok: false } & StepFailure)>;
  putPeers(peers: string[] | null): Promise<{ ok: true } | ({ ok: false } & StepFailure)>;
}

export type SaveResult = { ok: true; message: string } | { ok: false; message: string; applied: string[] };

const STEP_LABEL: Record<McpStep["kind"], string> = { permission: "nodeMcp.step.permission", peers: "nodeMcp.step.peers" };

// Strictly one step after another: the first failure stops the save and
// says which steps had already been applied.
export async function executeNodeMcpConfigSave(steps: readonly McpStep[], deps: SaveDeps): Promise<SaveResult> {
  const applied: string[] = [];
  for (const step of steps) {
    const answer = step.kind === "permission" ? await deps.putMode(step.mode) : await deps.putPeers(step.peers);
    if (!answer.ok) {
      const text = formatNodeMcpSaveError(answer);
      const message = applied.length > 0 ? t("nodeMcp.partial", { applied: applied.join("、") }) + text : text;
      return { ok: false, message, applied };
    }
    applied.push(t(STEP_LABEL[step.kind]));
  }
  return { ok: true, message: t("nodeMcp.saved") };
}
