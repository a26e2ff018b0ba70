// What the communication panel shows of a node: its MCP health snapshot with
// the servers it mounted, its permission mode and allow-list, channels, the
// controlled upload list and its run flags, each from the first source that
// reported it.
import { t } from "#/i18n/translate";
import { UPLOAD_FLAG_KEYS, effectiveChannels, effectiveFlags, isCredentialLikeKey, readUploadAllowlist, sanitizeMcpErrorText, type ConfigLoad } from "./model";
import "./texts";

type Row = Record<string, unknown>;
const isRow = (v: unknown): v is Row => typeof v === "object" && v !== null && !Array.isArray(v);
const text = (v: unknown): string => (typeof v === "string" ? v.trim() : "");

export const HEALTH_STATUSES = ["healthy", "degraded", "missing", "unknown"] as const;
export type HealthStatus = (typeof HEALTH_STATUSES)[number];
const readStatus = (v: unknown): HealthStatus | null => (HEALTH_STATUSES.includes(v as HealthStatus) ? (v as HealthStatus) : null);

export const MCP_REASON_CODES = [
  "tessiva_mcp_not_configured",
  "acp_http_mcp_unsupported",
  "session_missing_tessiva_mcp",
  "session_tessiva_mcp_error",
  "acp_stderr_mcp_error",
  "tessiva_mcp_unreachable",
  "tessiva_mcp_http_error",
  "tessiva_mcp_rpc_error",
  "tessiva_mcp_timeout",
  "tessiva_mcp_missing_send_task",
  "warm_session_unhealthy_mcp",
] as const;

export interface McpServerView {
  name: string;
  transport: "http" | "stdio" | "unknown";
  status: HealthStatus | null;
  connected: boolean | null;
  toolCount: number | null;
  hasSendTask: boolean | null;
  reason: string;
  error: string;
}

export interface McpHealthView {
  status: HealthStatus | null;
  checkedAt: number | null;
  phase: "session_init" | "session_reuse" | null;
  reusedWarm: boolean;
  sessionPrefix: string;
  servers: McpServerView[];
  totalTools: number | null;
  alert: null | { kind: "missing" | "degraded"; reason: string };
}

const transportOf = (v: unknown): McpServerView["transport"] => {
  const s = text(v).toLowerCase();
  if (s === "http" || s === "streamable-http" || s === "sse") return "http";
  return s === "stdio" ? "stdio" : "unknown";
};

function serverOf(raw: Row, fallbackName: string): McpServerView | null {
  const name = text(raw.name) || fallbackName;
  if (!name) return null;
  const count = raw.tool_count;
  return {
    name,
    transport: transportOf(raw.transport),
    status: readStatus(raw.status),
    connected: typeof raw.connected === "boolean" ? raw.connected : null,
    toolCount: typeof count === "number" && Number.isFinite(count) && count >= 0 ? Math.floor(count) : null,
    hasSendTask: typeof raw.has_send_task === "boolean" ? raw.has_send_task : null,
    reason: text(raw.reason ?? raw.reason_code),
    error: typeof raw.error === "string" ? sanitizeMcpErrorText(raw.error) : "",
  };
}

const counts = (h: Row) => readStatus(h.status) !== null || isRow(h.tessiva) || (Array.isArray(h.servers) && h.servers.length > 0);
const unhealthy = (s: McpServerView) => s.status === "missing" || s.status === "degraded";

export function parseMcpHealth(raw: unknown): McpHealthView | null {
  if (!isRow(raw) || !counts(raw)) return null;
  const servers: McpServerView[] = [];
  const seen = new Set<string>();
  const add = (entry: unknown, fallback: string) => {
    if (!isRow(entry)) return;
    const server = serverOf(entry, fallback);
    if (!server || seen.has(server.name.toLowerCase())) return;
    seen.add(server.name.toLowerCase());
    servers.push(server);
  };
  add(raw.tessiva, "tessiva");
  if (Array.isArray(raw.servers)) for (const s of raw.servers) add(s, "");
  const isTessiva = (s: McpServerView) => s.name.toLowerCase() === "tessiva";
  servers.sort((a, b) => (isTessiva(a) ? -1 : isTessiva(b) ? 1 : a.name.localeCompare(b.name)));
  const known = servers.filter((s) => s.toolCount !== null);
  const status = readStatus(raw.status);
  const tessiva = servers.find(isTessiva);
  const alerting = status === "missing" || status === "degraded" || tessiva?.hasSendTask === false || servers.some(unhealthy);
  const reasonSource = tessiva && (unhealthy(tessiva) || tessiva.hasSendTask === false) ? tessiva : servers.find(unhealthy);
  const checked = raw.checked_at;
  const phase = raw.phase === "session_init" || raw.phase === "session_reuse" ? raw.phase : null;
  return {
    status,
    checkedAt: typeof checked === "number" && Number.isFinite(checked) ? checked : typeof checked === "string" && Number.isFinite(Date.parse(checked)) ? Date.parse(checked) : null,
    phase,
    reusedWarm: raw.reused_warm === true,
    sessionPrefix: Array.from(text(raw.session_id_prefix)).slice(0, 16).join(""),
    servers,
    totalTools: known.length > 0 ? known.reduce((n, s) => n + (s.toolCount ?? 0), 0) : null,
    alert: alerting ? { kind: status === "missing" || tessiva?.status === "missing" ? "missing" : "degraded", reason: reasonSource?.reason ?? "" } : null,
  };
}

export const mcpReasonText = (code: string): string => ((MCP_REASON_CODES as readonly string[]).includes(code) ? t(`nodeMcp.reason.${code}`) : code ? t("nodeMcp.reason.other", { code: sanitizeMcpErrorText(code) }) : "");

const HIGH_RISK = ["dangerouslySkipPermissions", "copresenceFullAccess", "codexCopresenceFullAccess", "approvalPolicy", "sandboxMode"];
const FIRST_KEYS = [
  "permissionMode",
  "dangerouslySkipPermissions",
  "approvalPolicy",
  "sandboxMode",
  "copresenceFullAccess",
  "codexCopresenceFullAccess",
  "timeout",
  "grokAcpTimeoutMs",
  "maxTurns",
  "budget",
  "maxBudget",
  "modelReasoningEffort",
  "skipGitRepoCheck",
];

const cut = (s: string, max: number) => (Array.from(s).length > max ? Array.from(s).slice(0, max - 3).join("") + "..." : s);

export function formatFlagValue(key: string, value: unknown): string {
  if (typeof value === "boolean") return value ? "true" : "false";
  if (typeof value === "number" && Number.isFinite(value)) {
    if (key === "timeout" || key.endsWith("timeoutMs") || key.endsWith("TimeoutMs")) return value % 1000 === 0 ? `${value / 1000}s` : `${value}ms`;
    return String(value);
  }
  if (typeof value === "string") return cut(sanitizeMcpErrorText(value), 48);
  if (Array.isArray(value)) {
    const head = value.slice(0, 4).map((v) => (typeof v === "string" ? cut(v, 48) : JSON.stringify(v))).join(", ");
    return value.length > 4 ? `${head} (+${value.length - 4})` : head;
  }
  return value === null ? "null" : cut(JSON.stringify(value) ?? "", 48);
}

export interface FlagView {
  key: string;
  value: string;
  highRisk: boolean;
}

export function flagRows(flags: Row | null): FlagView[] {
  if (!flags) return [];
  const keys = Object.keys(flags).filter((k) => !(UPLOAD_FLAG_KEYS as readonly string[]).includes(k) && !isCredentialLikeKey(k));
  const rank = (k: string) => (FIRST_KEYS.includes(k) ? FIRST_KEYS.indexOf(k) : FIRST_KEYS.length);
  keys.sort((a, b) => rank(a) - rank(b) || a.localeCompare(b));
  return keys.map((key) => ({ key, value: formatFlagValue(key, flags[key]), highRisk: HIGH_RISK.includes(key) }));
}

export type ListView = { kind: "text"; text: string } | { kind: "list"; items: string[] };

export interface NodeMcpPanelView {
  health: McpHealthView | null;
  permissionMode: string;
  peers: ListView;
  channels: ListView;
  upload: ListView;
  flags: FlagView[] | null;
  footer: string;
}

const clock = (at: number) => new Intl.DateTimeFormat("en-GB", { hour: "2-digit", minute: "2-digit", second: "2-digit", hourCycle: "h23" }).format(new Date(at));
export const checkedAtText = (at: number) => t("nodeMcp.health.checkedAt", { time: clock(at) });

export function buildNodeMcpPanelView(input: { node: Row; config: Row | null; session: Row | null; configLoad: ConfigLoad; editable: boolean; remoteEditable: boolean }): NodeMcpPanelView {
  const { node, config, session } = input;
  const snapshot = isRow(node.config_snapshot) ? node.config_snapshot : {};
  const sessionHealth = isRow(session?.health) ? (session.health as Row).mcp_health : undefined;
  const health = [config?.mcp_health, node.mcp_health, snapshot.mcp_health, session?.mcp_health, sessionHealth].map(parseMcpHealth).find((h) => h !== null) ?? null;

  const mode = node.permission_mode;
  const permissionMode = mode === "normal" || mode === "readonly" || mode === "restricted" ? t(`nodeMcp.panel.mode.${mode}`) : t("nodeMcp.panel.unreported");

  const peerList = node.peer_allowlist !== undefined ? node.peer_allowlist : node.peers;
  const peers: ListView =
    peerList === null
      ? { kind: "text", text: t("nodeMcp.panel.peersOpen") }
      : Array.isArray(peerList)
        ? peerList.length === 0
          ? { kind: "text", text: t("nodeMcp.panel.peersEmpty") }
          : { kind: "list", items: peerList.filter((p): p is string => typeof p === "string") }
        : { kind: "text", text: t("nodeMcp.panel.unreported") };

  const channelList = effectiveChannels(node, config, session);
  const channels: ListView = channelList === null ? { kind: "text", text: t("nodeMcp.panel.unreported") } : channelList.length === 0 ? { kind: "text", text: t("nodeMcp.panel.channelsNone") } : { kind: "list", items: channelList };

  const flags = effectiveFlags(node, config);
  const uploadList = readUploadAllowlist(flags);
  const upload: ListView =
    input.configLoad === "loading" && !flags
      ? { kind: "text", text: t("nodeMcp.panel.uploadLoading") }
      : uploadList === null
        ? { kind: "text", text: t("nodeMcp.panel.uploadUnavailable") }
        : uploadList.length === 0
          ? { kind: "text", text: t("nodeMcp.panel.uploadDefault") }
          : { kind: "list", items: uploadList };

  const rev = config?.config_revision ?? node.config_revision;
  const hasRev = typeof rev === "number" && Number.isFinite(rev);
  const footer = hasRev
    ? input.remoteEditable
      ? t("nodeMcp.footer.editable", { rev: rev as number })
      : t("nodeMcp.footer.readOnly", { rev: rev as number })
    : input.editable
      ? t("nodeMcp.footer.permissionsOnly")
      : t("nodeMcp.footer.readOnlyNoRev");

  return { health, permissionMode, peers, channels, upload, flags: flags ? flagRows(flags) : null, footer };
}
