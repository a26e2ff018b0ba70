// What the node page says about a node: its status label, degraded layers,
// the waiting prompt, the diagnostic line and the worktree it runs in.
import type { HubNode, HubSession } from "#/hub/nodes/cache";
import { tz } from "./zhTexts";

const text = (v: unknown): string => (typeof v === "string" ? v.trim() : typeof v === "number" && Number.isFinite(v) ? String(v) : "");
const isRecord = (v: unknown): v is Record<string, unknown> => typeof v === "object" && v !== null && !Array.isArray(v);

export function statusLabel(status: string, online: boolean): string {
  const s = status.trim().toLowerCase();
  if (s === "offline" || !online) return tz("离线");
  if (s === "working" || s === "running" || s === "busy") return tz("工作中");
  if (s === "idle" || s === "online" || s === "ready" || s === "") return tz("在线");
  if (s === "error" || s === "failed") return tz("异常");
  if (s === "blocked") return tz("阻塞");
  return status.trim();
}

// ---- degraded --------------------------------------------------------------

export const HEALTH_FRESH_MS = 600000;
export const DEGRADED_TIP_MS = 4000;

export interface DegradedLayer {
  layer: string;
  label: string;
  reason?: string;
}

export const LAYER_HINT: Readonly<Record<string, string>> = {
  app_server: "节点的 codex app-server 没有响应,需要在节点所在机器上重启节点",
  tui: "共存 TUI 不在运行,需要在节点所在机器上重新拉起",
  model_auth: "该节点自己的 CODEX_HOME 需要重新登录",
  task_sse: "节点仍有心跳，任务通道暂未连上。请先查看任务队列，避免重复派单",
};

const TUI_REASONS: Readonly<Record<string, string>> = {
  "session-missing": "TUI 会话不在",
  "pane-dead": "TUI 已退出",
  "sleep-placeholder": "TUI 被占位(sleep)",
  "tmux-unavailable": "tmux 不可用",
};

// The layers a node is degraded in; empty when it is not. Health counts only
// while fresh: a missing or non-finite age is not fresh.
export function nodeDegraded(session: HubSession | null | undefined): DegradedLayer[] {
  if (!session) return [];
  if (Array.isArray(session.degraded)) {
    const listed = session.degraded
      .filter(isRecord)
      .map((d): DegradedLayer => ({ layer: text(d.layer), label: text(d.label), ...(text(d.reason) ? { reason: text(d.reason) } : {}) }))
      .filter((d) => d.label !== "");
    return listed;
  }
  const age = session.health_observed_ms_ago;
  if (typeof age !== "number" || !Number.isFinite(age) || age > HEALTH_FRESH_MS) return [];
  const health = isRecord(session.health) ? session.health : null;
  if (!health) return [];
  const out: DegradedLayer[] = [];
  if (isRecord(health.app_server) && health.app_server.ok === false) out.push({ layer: "app_server", label: tz("App Server 断开") });
  if (isRecord(health.tui) && health.tui.ok === false) {
    const reason = text(health.tui.reason);
    out.push({ layer: "tui", label: tz(TUI_REASONS[reason] ?? "TUI 不可用"), ...(reason ? { reason } : {}) });
  }
  const auth = isRecord(health.model_auth) ? text(health.model_auth.state ?? health.model_auth.status) : text(health.model_auth);
  if (auth === "revoked") out.push({ layer: "model_auth", label: tz("需要重新登录") });
  else if (auth === "expired") out.push({ layer: "model_auth", label: tz("登录已过期") });
  return out;
}

// ---- waiting prompt ----------------------------------------------------------

export const PROMPT_EXCERPT_MAX = 200;
export const PROMPT_PENDING_KINDS: Readonly<Record<string, string>> = {
  codex_update: "Codex 正在提示是否更新版本",
  codex_trust: "Codex 正在询问是否信任当前目录",
  claude_trust: "Claude 正在询问是否信任当前目录",
  opencode_update: "OpenCode 正在提示是否更新版本",
  login_required: "CLI 需要重新登录鉴权",
};
export const PROMPT_UNKNOWN = "CLI 正在等待交互选择";

export interface PromptPending {
  kind: string;
  title: string;
  detectedAt: number;
  excerpt: string;
}

export function promptExcerpt(raw: unknown): string {
  // eslint-disable-next-line no-control-regex -- control characters are what is removed
  const flat = text(raw).replace(/[\u0000-\u001f\u007f]/g, " ").replace(/\s+/g, " ").trim();
  const points = Array.from(flat);
  return points.length > PROMPT_EXCERPT_MAX ? `${points.slice(0, PROMPT_EXCERPT_MAX).join("")}…` : flat;
}

function timeOf(v: unknown): number | null {
  if (typeof v === "number" && Number.isFinite(v)) return v < 1e12 ? v * 1000 : v;
  if (typeof v === "string" && v.trim()) {
    const ms = Date.parse(v);
    return Number.isFinite(ms) ? ms : null;
  }
  return null;
}

export function promptPending(session: HubSession | HubNode | null | undefined): PromptPending | null {
  const p = session && isRecord(session.prompt_pending) ? session.prompt_pending : null;
  if (!p) return null;
  const kind = text(p.kind);
  const detectedAt = timeOf(p.detected_at);
  if (!kind || detectedAt === null) return null;
  return { kind, title: tz(PROMPT_PENDING_KINDS[kind] ?? PROMPT_UNKNOWN), detectedAt, excerpt: promptExcerpt(p.excerpt) };
}

const pad = (n: number) => String(n).padStart(2, "0");

// "刚刚", "{n} 分钟前", HH:MM today, else MM-DD HH:MM.
export function detectedAtText(at: number, now: number): { key: "justNow" | "minutesAgo" | "clock"; n?: number; clock?: string } {
  const ago = now - at;
  if (ago < 60000) return { key: "justNow" };
  if (ago < 3600000) return { key: "minutesAgo", n: Math.floor(ago / 60000) };
  const d = new Date(at);
  const today = new Date(now);
  const hm = `${pad(d.getHours())}:${pad(d.getMinutes())}`;
  const sameDay = d.getFullYear() === today.getFullYear() && d.getMonth() === today.getMonth() && d.getDate() === today.getDate();
  return { key: "clock", clock: sameDay ? hm : `${pad(d.getMonth() + 1)}-${pad(d.getDate())} ${hm}` };
}

// ---- diagnostic line -----------------------------------------------------------

export interface DiagnosticFacts {
  alias: string;
  nodeId?: string;
  networkId?: string;
  status?: string;
  runtime?: string;
  openCodeGeneration?: string;
  openCodeMode?: string;
  agentVersion?: string;
  model?: string;
  catalogSize: number | null;
  appVersion: string;
}

export function diagnosticLine(f: DiagnosticFacts): string {
  const parts: string[] = [f.alias];
  const put = (key: string, value: string | undefined) => {
    if (value && value.trim()) parts.push(`${key}=${value.trim()}`);
  };
  put("node_id", f.nodeId);
  put("net", f.networkId);
  put("status", f.status);
  const opencode = /opencode/i.test(f.runtime ?? "");
  if (f.openCodeGeneration) put("gen", f.openCodeGeneration);
  else if (opencode) put("gen", "unset");
  put("mode", f.openCodeMode);
  put("runtime", f.runtime);
  put("agent", f.agentVersion);
  put("model", f.model);
  if (opencode && f.openCodeGeneration?.toLowerCase() === "v1") parts.push("catalog=n/a(v1)");
  else parts.push(f.catalogSize !== null ? `catalog=reported(${f.catalogSize})` : "catalog=missing");
  parts.push(`client=${f.appVersion}/web`);
  return parts.join(" · ");
}

// ---- git worktree ------------------------------------------------------------------

export interface WorktreeMeta {
  branch?: string;
  baseBranch?: string;
  sourceRepo?: string;
}

// A branch name git would take: no spaces, control characters, "..", "~^:?*[\",
// no leading "-" or "/", no trailing "/", ".lock" or ".".
export function isWorktreeBranch(name: string): boolean {
  if (!name || name.length > 200 || name.startsWith("-") || name.startsWith("/") || name.endsWith("/") || name.endsWith(".") || name.endsWith(".lock")) return false;
  // eslint-disable-next-line no-control-regex -- control characters are refused
  return !/[\u0000-\u0020\u007f~^:?*[\\]|\.\.|@\{|\/\//.test(name);
}

const isAbsoluteRepo = (path: string): boolean => path.startsWith("/") && !path.includes("~") && !path.split("/").includes("..");

export function extractWorktreeMetadata(node: HubNode | null | undefined, session: HubSession | null | undefined): WorktreeMeta | null {
  const snapshot = node && isRecord(node.config_snapshot) ? node.config_snapshot : null;
  const pick = (key: string, ok: (v: string) => boolean): string | undefined => {
    for (const source of [node, session, snapshot]) {
      const v = source ? text(source[key]) : "";
      if (v && ok(v)) return v;
    }
    return undefined;
  };
  const meta: WorktreeMeta = {};
  const branch = pick("worktree_branch", isWorktreeBranch);
  const base = pick("worktree_base_branch", isWorktreeBranch);
  const repo = pick("worktree_source_repo", isAbsoluteRepo);
  if (branch) meta.branch = branch;
  if (base) meta.baseBranch = base;
  if (repo) meta.sourceRepo = repo;
  return Object.keys(meta).length > 0 ? meta : null;
}
