// Handing the created task to an agent: who may take it (working sessions
// whose alias is not shared, no host supervisor) and the message they get.
import type { Plan } from "./rules";

export const HANDOFF_STATUSES: ReadonlySet<string> = new Set(["idle", "working", "busy"]);
export const HANDOFF_SHOWN = 6;

export interface HandoffTarget {
  alias: string;
  status: string;
}

const text = (v: unknown) => (typeof v === "string" ? v.trim() : "");

export function handoffTargets(sessions: readonly Record<string, unknown>[], query = ""): HandoffTarget[] {
  const seen = new Map<string, number>();
  for (const s of sessions) {
    const alias = text(s.alias);
    if (alias) seen.set(alias, (seen.get(alias) ?? 0) + 1);
  }
  const q = query.trim().toLowerCase();
  const out: HandoffTarget[] = [];
  for (const s of sessions) {
    const alias = text(s.alias);
    const status = text(s.status).toLowerCase();
    const supervisor = text(s.role) === "host_supervisor" || text(s.kind) === "host-supervisor" || text(s.node_kind) === "host-supervisor";
    if (!alias || seen.get(alias) !== 1 || supervisor || !HANDOFF_STATUSES.has(status)) continue;
    if (q && !alias.toLowerCase().includes(q)) continue;
    out.push({ alias, status });
  }
  return out.sort((a, b) => a.alias.localeCompare(b.alias));
}

export function handoffMessage(task: { seq?: number; name: string }, plan: Plan): string {
  return [
    "请按顺序完成以下任务并回报各步产出。遇到缺失信息请先问我。仅提交草稿，发布、删除、部署或付费操作需另行确认。",
    `${task.seq !== undefined ? `#${task.seq} ` : ""}${task.name}`,
    plan.goal,
    ...plan.steps.map((s, i) => `${i + 1}. ${s}`),
  ].join("\n");
}

// Whether the user's own model may be kept on the Hub: only an https model
// with a key, written to an https (or this machine's) Hub, by the network's
// owner or a Hub admin.
export function canSaveModelToHub(o: { modelBase: string; key: string; hubUrl: string; networkId?: string; me: { user?: { role?: string }; networks?: Array<{ network_id?: string; member_role?: string }> } | null }): boolean {
  if (!o.key || !o.me || !o.networkId) return false;
  let model: URL;
  let hub: URL;
  try {
    model = new URL(o.modelBase);
    hub = new URL(o.hubUrl);
  } catch {
    return false;
  }
  if (model.protocol !== "https:") return false;
  const loopback = hub.hostname === "localhost" || hub.hostname === "[::1]" || /^127\./.test(hub.hostname);
  if (hub.protocol !== "https:" && !(hub.protocol === "http:" && loopback)) return false;
  const role = o.me.networks?.find((n) => n.network_id === o.networkId)?.member_role;
  return o.me.user?.role === "admin" || role === "owner";
}
