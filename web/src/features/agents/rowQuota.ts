// The runtime quota badges of an agent row: Antigravity, Codex and Grok, from
// the session row and the node list's copy of the node, whichever is fresher.
// Pure, so that the list decides once per pass for every row.
import type { HubNode, HubSession } from "#/hub/nodes/cache";
import { parseGrokQuotaSnapshot } from "#/hub/nodes/grok";
import { isCodexRuntime, isGrokRuntime } from "#/features/runtimeLogin/deviceLogin";
import {
  buildCodexQuotaViewModel,
  CODEX_QUOTA_RECHECK_MS,
  formatAgyQuotaBadge,
  formatCodexRemainingPct,
  formatGrokQuotaBadge,
  nextCodexQuotaResetDelayMs,
  parseAgyQuotaSnapshot,
  parseCodexQuotaSnapshot,
  pickFresherAgyQuota,
  pickFresherCodexQuota,
  type AgyQuota,
  type CodexQuota,
  type QuotaTone,
  type Translate,
} from "#/features/runtimeLogin/quota";
import "#/features/runtimeLogin/texts";

export interface RowQuotaBadge {
  kind: "agy" | "codex" | "grok";
  text: string;
  tooltip: string;
  tone: QuotaTone;
}

const text = (v: unknown): string => (typeof v === "string" ? v.trim() : "");
const isRecord = (v: unknown): v is Record<string, unknown> => typeof v === "object" && v !== null && !Array.isArray(v);

export interface NodeIndex {
  byId: Map<string, HubNode>;
  byAlias: Map<string, HubNode>;
}

// Node ids, and the aliases that occur once: of two nodes with one alias
// neither may lend its quota to a row.
export function nodeIndexOf(nodes: readonly HubNode[]): NodeIndex {
  const byId = new Map<string, HubNode>();
  const aliasCount = new Map<string, number>();
  const byAlias = new Map<string, HubNode>();
  for (const n of nodes) {
    const id = text(n.node_id);
    if (id && !byId.has(id)) byId.set(id, n);
    const alias = text(n.alias);
    if (!alias) continue;
    aliasCount.set(alias, (aliasCount.get(alias) ?? 0) + 1);
    byAlias.set(alias, n);
  }
  for (const [alias, count] of aliasCount) if (count > 1) byAlias.delete(alias);
  return { byId, byAlias };
}

export function nodeForRow(index: NodeIndex, nodeId: string, alias: string): HubNode | null {
  return (nodeId ? index.byId.get(nodeId) : undefined) ?? index.byAlias.get(alias) ?? null;
}

const snapshotQuota = (n: HubSession | HubNode | null) => (n && isRecord(n.config_snapshot) ? n.config_snapshot.agy_quota : undefined);

// The session's own snapshot against the node's; the config snapshot only
// when neither reports one directly.
export function rowAgyQuota(session: HubSession, node: HubNode | null): AgyQuota | null {
  const direct = pickFresherAgyQuota(parseAgyQuotaSnapshot(session.agy_quota), parseAgyQuotaSnapshot(node?.agy_quota));
  return direct ?? parseAgyQuotaSnapshot(snapshotQuota(session)) ?? parseAgyQuotaSnapshot(snapshotQuota(node));
}

const runtimeOf = (session: HubSession, node: HubNode | null) => text(session.runtime) || text(node?.runtime);

// No Codex numbers for a node that draws its model from a Hub provider (the
// account's windows say nothing about it), nor beside an active Antigravity quota.
export function rowCodexQuota(session: HubSession, node: HubNode | null, agy: AgyQuota | null): CodexQuota | null {
  if (!isCodexRuntime(runtimeOf(session, node)) || agy?.status === "ok") return null;
  const source = isRecord(node?.codex_model_source) ? node.codex_model_source : isRecord(session.codex_model_source) ? session.codex_model_source : null;
  if (source?.kind === "hub_provider") return null;
  return pickFresherCodexQuota(parseCodexQuotaSnapshot(session.codex_quota), parseCodexQuotaSnapshot(node?.codex_quota));
}

// Compact: the tightest window as "剩余 {pct}"; full: every window's label.
// A used-up window carries the exhausted mark either way.
function codexBadge(q: CodexQuota | null, loginState: unknown, compact: boolean, t: Translate): RowQuotaBadge | null {
  const view = buildCodexQuotaViewModel(q, loginState, t);
  if (!q || !view || view.labels.length === 0) return null;
  const exhausted = t("runtimeLogin.quota.exhausted");
  const labels = view.labels.map((l) => (l.exhausted ? `${l.text} ${exhausted}` : l.text));
  const tightest = q.windows.reduce((a, b) => (b.remainingPct < a.remainingPct ? b : a));
  const shortText = t("runtimeLogin.quota.remaining", { pct: formatCodexRemainingPct(tightest.remainingPct) }) + (tightest.remainingPct <= 0 ? ` ${exhausted}` : "");
  const tone: QuotaTone = view.labels.some((l) => l.exhausted) ? "critical" : view.labels.some((l) => l.low) ? "warning" : "healthy";
  const tooltip = ["Codex", ...labels, view.credits, view.plan].filter(Boolean).join(" · ");
  return { kind: "codex", text: compact ? shortText : labels.join(" · "), tooltip, tone };
}

export function rowQuotaBadges(session: HubSession, node: HubNode | null, now: number, compact: boolean, t: Translate): RowQuotaBadge[] {
  const out: RowQuotaBadge[] = [];
  const agy = rowAgyQuota(session, node);
  const agyBadge = formatAgyQuotaBadge(agy, now, t);
  if (agyBadge) out.push({ kind: "agy", ...agyBadge });
  const codex = codexBadge(rowCodexQuota(session, node, agy), node?.codex_login_state ?? session.codex_login_state, compact, t);
  if (codex) out.push(codex);
  if (isGrokRuntime(runtimeOf(session, node))) {
    const grok = formatGrokQuotaBadge(parseGrokQuotaSnapshot(node?.grok_quota) ?? parseGrokQuotaSnapshot(session.grok_quota), t);
    if (grok) out.push({ kind: "grok", text: grok.text, tooltip: t("grok.quota.title"), tone: grok.tone });
  }
  return out;
}

// When the list looks at its Codex badges again: each minute while some
// window will reset, and at the earliest reset; null while none will.
export function codexRecheckDelayMs(quotas: readonly (CodexQuota | null)[], now: number): number | null {
  let delay: number | null = null;
  for (const q of quotas) {
    if (!q?.windows.some((w) => w.resetsAt !== null)) continue;
    const next = Math.min(CODEX_QUOTA_RECHECK_MS, nextCodexQuotaResetDelayMs(q, now) ?? CODEX_QUOTA_RECHECK_MS);
    delay = delay === null ? next : Math.min(delay, next);
  }
  return delay;
}


