// What the Hub blocked, or would have blocked, for one node in the past
// days, and the lifecycle audit's lines: both read as the Hub sends them and
// reduced to what the panels show.
import { localeOrder } from "#/hub/localeOrder";
import { reasonText, type Translate } from "./model";

export interface Hit {
  key: string;
  hits: number;
}

export interface RouteHit extends Hit {
  reason: string;
}

export interface NodeReport {
  total: number;
  enforced: boolean;
  reasons: Hit[];
  routes: RouteHit[];
}

const isRecord = (v: unknown): v is Record<string, unknown> => typeof v === "object" && v !== null && !Array.isArray(v);
const count = (v: unknown): number => (typeof v === "number" && Number.isFinite(v) && v > 0 ? Math.floor(v) : 0);

// Most hits first, then by name in the shared Chinese order.
const byHits = <H extends Hit>(list: H[]): H[] => list.filter((h) => h.hits > 0).sort((a, b) => b.hits - a.hits || localeOrder.compare(a.key, b.key));

// The node's row of the network's report, or null when the Hub has none.
export function nodeReport(body: unknown, nodeId: string): NodeReport | null {
  if (!isRecord(body) || !Array.isArray(body.nodes)) return null;
  const row = body.nodes.find((n) => isRecord(n) && n.node_id === nodeId);
  if (!isRecord(row)) return null;
  const reasons = isRecord(row.by_reason) ? Object.entries(row.by_reason).map(([key, hits]) => ({ key, hits: count(hits) })) : [];
  const routes = Array.isArray(row.routes) ? row.routes.filter(isRecord).map((r) => ({ key: typeof r.route === "string" ? r.route : "", reason: typeof r.reason === "string" ? r.reason : "", hits: count(r.hits) })).filter((r) => r.key) : [];
  return { total: count(row.total), enforced: body.mode === "enforce", reasons: byHits(reasons), routes: byHits(routes) };
}

const SEND_TOOLS = ["send_task", "send_message"];
const TASK_TOOLS = ["retry_task", "reassign_task", "cancel_task"];

// A route in words where the Hub's name says what was tried.
export function routeLabel(route: string, t: Translate): string {
  if (route.startsWith("SSE ")) return t("nodePerms.report.route.stream");
  if (!route.startsWith("mcp:")) return route;
  const tool = route.slice(4);
  if (SEND_TOOLS.includes(tool)) return t("nodePerms.report.route.send");
  if (tool === "broadcast") return t("nodePerms.report.route.broadcast");
  if (TASK_TOOLS.includes(tool)) return t("nodePerms.report.route.retask");
  if (tool.startsWith("requirements_") || tool.startsWith("projects_")) return t("nodePerms.report.route.board");
  return tool;
}

export function reportHeadline(r: NodeReport, t: Translate): string {
  if (r.total === 0) return t("nodePerms.report.none");
  return t(r.enforced ? "nodePerms.report.blocked" : "nodePerms.report.wouldBlock", { count: r.total });
}

export const reportReason = (code: string, t: Translate): string => reasonText(code, t);

export interface AuditLine {
  action: string;
  actor: string;
  at: number;
  lifecycle: boolean;
}

const LIFECYCLE_ACTIONS = ["start_node", "stop_node", "delete_node", "request_adopt_node"];

export function auditLines(audits: readonly unknown[]): AuditLine[] {
  const out: AuditLine[] = [];
  for (const a of audits) {
    if (!isRecord(a) || typeof a.action !== "string" || !a.action) continue;
    const at = typeof a.at === "string" ? Date.parse(a.at) : NaN;
    out.push({ action: a.action, actor: typeof a.actor === "string" ? a.actor : "", at: Number.isFinite(at) ? at : 0, lifecycle: LIFECYCLE_ACTIONS.includes(a.action) });
  }
  return out.sort((x, y) => y.at - x.at);
}

const ACTION_KEYS: Record<string, string> = {
  start_node: "start",
  stop_node: "stop",
  delete_node: "delete",
  request_adopt_node: "adopt",
  permission_mode_changed: "mode",
  "peer-allowlist_changed": "peers",
  "inbox-allowlist_changed": "senders",
  "tool-allowlist_changed": "tools",
  grants_changed: "grants",
  avatar_changed: "avatar",
  attrs_changed: "attrs",
};

export const auditActionText = (action: string, t: Translate): string => (ACTION_KEYS[action] ? t(`nodePerms.audit.action.${ACTION_KEYS[action]}`) : action);
