import { hubHeaders, type HubConfig } from "#/hub/config";
import { MCP_ACCEPT, MCP_PROTOCOL_VERSION } from "#/hub/interface";
import { hubPath } from "#/hub/path";
import { withAbortTimer } from "#/hub/timers";
import { isToolMissing } from "#/hub/toolText";
import { providerFetch as defaultProviderFetch, providerWriteTransportAllowed } from "./transport";

export const PROVIDER_RPC_TOOL = "daemon_provider_snapshot";
export const PROVIDER_RPC_MS = 20000;
export const PROVIDER_RPC_MAX_CHARS = 2097152;

export type ProviderRpcResult =
  | { kind: "payload"; value: Record<string, unknown> }
  | { kind: "unsupported" }
  | { kind: "forbidden" }
  | { kind: "error"; code?: string };

type Doc = Record<string, unknown>;
const isObject = (v: unknown): v is Doc => typeof v === "object" && v !== null && !Array.isArray(v);

// The JSON-RPC message of a reply, as JSON or as the last event of a stream.
export function readRpcEnvelope(text: string): unknown {
  try {
    return JSON.parse(text);
  } catch {
    const data = text
      .split(/\r?\n/)
      .filter((line) => line.startsWith("data:"))
      .map((line) => line.slice(5).trim())
      .filter((line) => line !== "");
    if (data.length === 0) return undefined;
    try {
      return JSON.parse(data[data.length - 1]);
    } catch {
      return undefined;
    }
  }
}

const FORBIDDEN_CODES = new Set(["user_token_required", "provider_admin_required"]);

export function parseProviderRpc(status: number, text: string): ProviderRpcResult {
  if (status === 401 || status === 403) return { kind: "forbidden" };
  if (status === 404 || status === 501) return { kind: "unsupported" };
  if (status < 200 || status >= 300 || text.length > PROVIDER_RPC_MAX_CHARS) return { kind: "error" };
  const doc = readRpcEnvelope(text);
  if (!isObject(doc)) return { kind: "error" };
  const failure = (message: unknown): ProviderRpcResult =>
    typeof message === "string" && isToolMissing(message) ? { kind: "unsupported" } : { kind: "error" };
  if (isObject(doc.error)) return failure(doc.error.message);
  const result = isObject(doc.result) ? doc.result : null;
  const content = Array.isArray(result?.content) ? (result.content[0] as { text?: unknown } | undefined) : undefined;
  if (typeof content?.text !== "string") return { kind: "error" };
  if (result?.isError === true) return failure(content.text);
  let payload: unknown;
  try {
    payload = JSON.parse(content.text);
  } catch {
    return { kind: "error" };
  }
  if (!isObject(payload)) return { kind: "error" };
  if (payload.ok !== true) {
    const code = typeof payload.error === "string" ? payload.error : undefined;
    if (code && FORBIDDEN_CODES.has(code)) return { kind: "forbidden" };
    return code ? { kind: "error", code } : { kind: "error" };
  }
  return { kind: "payload", value: payload };
}

export interface ProviderRpcDeps {
  providerFetch?: (url: string, init: RequestInit & { timeoutMs?: number }, noRedirect: boolean) => Promise<Response>;
}

export interface ManagementReply {
  status: number;
  text: string;
}

// Reads go through the pooled client; writes carry a credential and so take
// the no-redirect form, and are refused outright to an address that could
// send it elsewhere. The raw reply, or null when nothing came back.
export async function sendManagementRpc(
  cfg: HubConfig,
  tool: string,
  args: Record<string, unknown>,
  signal?: AbortSignal | null,
  write = false,
  deps: ProviderRpcDeps = {},
): Promise<ManagementReply | null> {
  if (write && !providerWriteTransportAllowed(cfg.serverUrl)) return null;
  const send = deps.providerFetch ?? defaultProviderFetch;
  const base = cfg.serverUrl.replace(/\/$/, "");
  const timer = withAbortTimer(PROVIDER_RPC_MS, signal);
  try {
    const withNetwork = cfg.networkId ? { ...args, network_id: cfg.networkId } : { ...args };
    const response = await send(
      base + hubPath(["mcp"]),
      {
        method: "POST",
        headers: { ...hubHeaders(cfg), Accept: MCP_ACCEPT, "MCP-Protocol-Version": MCP_PROTOCOL_VERSION },
        body: JSON.stringify({ jsonrpc: "2.0", id: 1, method: "tools/call", params: { name: tool, arguments: withNetwork } }),
        signal: timer.signal,
        timeoutMs: PROVIDER_RPC_MS,
      } as RequestInit,
      write,
    );
    return { status: response.status, text: await response.text() };
  } catch {
    return null;
  } finally {
    timer.done();
  }
}

export async function hubManagementRpc(
  cfg: HubConfig,
  tool: string,
  args: Record<string, unknown>,
  signal?: AbortSignal | null,
  write = false,
  deps: ProviderRpcDeps = {},
): Promise<ProviderRpcResult> {
  const reply = await sendManagementRpc(cfg, tool, args, signal, write, deps);
  if (reply === null) return { kind: "error" };
  const result = parseProviderRpc(reply.status, reply.text);
  // Only a write keeps the refusal's code (a save reads it).
  return !write && result.kind === "error" ? { kind: "error" } : result;
}
