import { hubHeaders, type HubConfig } from "./config";
import { isAbortOrCancelError } from "./errors";
import { appFetch } from "./http";
import { MCP_ACCEPT, MCP_PROTOCOL_VERSION } from "./interface";
import { ABORT_TIMER_MS, TOOL_CALL_MS, runWithAbortTimer, withAbortTimer, withDeadline } from "./timers";

export type ToolReply =
  | { kind: "malformed"; error: string }
  | { kind: "tool-error"; error: string }
  | { kind: "payload"; payload: unknown };

function parseEnvelope(text: string): { ok: true; doc: unknown } | { ok: false; error: string } {
  try {
    return { ok: true, doc: JSON.parse(text) };
  } catch {
    const lines = text
      .split(/\r?\n/)
      .filter((l) => l.startsWith("data:"))
      .map((l) => l.slice(5).trim())
      .filter((l) => l !== "");
    if (lines.length === 0) return { ok: false, error: "empty MCP response" };
    try {
      return { ok: true, doc: JSON.parse(lines[lines.length - 1]) };
    } catch {
      return { ok: false, error: "MCP response not parseable as JSON or SSE" };
    }
  }
}

export function parseToolReply(text: string): ToolReply {
  const envelope = parseEnvelope(text);
  if (!envelope.ok) return { kind: "malformed", error: envelope.error };
  const doc = envelope.doc as { error?: { message?: unknown }; result?: { content?: unknown; isError?: unknown } } | null;
  if (doc && typeof doc === "object" && doc.error) {
    const message = doc.error.message;
    return { kind: "tool-error", error: typeof message === "string" && message ? message : "MCP error" };
  }
  const content = doc?.result?.content;
  const first = Array.isArray(content) ? (content[0] as { text?: unknown } | undefined) : undefined;
  if (typeof first?.text !== "string") return { kind: "malformed", error: "MCP result missing content.text" };
  if (doc?.result?.isError === true) return { kind: "tool-error", error: first.text };
  try {
    return { kind: "payload", payload: JSON.parse(first.text) };
  } catch {
    return { kind: "payload", payload: { ok: true, text: first.text } };
  }
}

export type ToolOutcome =
  | { kind: "payload"; payload: unknown }
  | { kind: "unsupported"; error: string }
  | { kind: "error"; error: string; transient?: boolean };

const TIMED_OUT: unique symbol = Symbol("timed out");

function mcpRequest(cfg: HubConfig, body: object, signal: AbortSignal) {
  return appFetch(`${cfg.serverUrl}/mcp`, {
    method: "POST",
    headers: { ...hubHeaders(cfg), Accept: MCP_ACCEPT, "MCP-Protocol-Version": MCP_PROTOCOL_VERSION },
    body: JSON.stringify(body),
    signal,
  });
}

export async function callHubTool(cfg: HubConfig, name: string, args: Record<string, unknown>): Promise<ToolOutcome> {
  const run = async (): Promise<ToolOutcome> => {
    const timer = withAbortTimer(ABORT_TIMER_MS);
    let response: Response;
    try {
      response = await mcpRequest(cfg, { jsonrpc: "2.0", id: 1, method: "tools/call", params: { name, arguments: args } }, timer.signal);
    } finally {
      timer.done();
    }
    if (response.status === 404 || response.status === 501) {
      return { kind: "unsupported", error: "当前 Hub 不支持节点规则文件，请先升级 Hub" };
    }
    if (response.status < 200 || response.status >= 300) return { kind: "error", error: `HTTP ${response.status}` };
    const reply = parseToolReply(await response.text());
    if (reply.kind === "malformed") return { kind: "unsupported", error: "当前 Hub 未返回兼容的响应" };
    if (reply.kind === "tool-error") {
      if (/not found|unknown tool/i.test(reply.error)) {
        return { kind: "unsupported", error: "当前 Hub 版本还没有规则文件工具，请先升级 Hub（tessiva-server 含 app#225）" };
      }
      return { kind: "error", error: reply.error };
    }
    return { kind: "payload", payload: reply.payload };
  };
  try {
    const outcome = await withDeadline<ToolOutcome, typeof TIMED_OUT>(run(), TOOL_CALL_MS, () => TIMED_OUT);
    if (typeof outcome === "symbol") return { kind: "error", error: "Hub 15 秒内没有返回完整响应", transient: true };
    return outcome;
  } catch (error) {
    if (isAbortOrCancelError(error)) return { kind: "error", error: "Hub 12 秒内没有响应", transient: true };
    const message = (error as { message?: unknown } | null)?.message;
    return { kind: "error", error: typeof message === "string" ? message : String(error), transient: true };
  }
}

export async function listHubTools(cfg: HubConfig): Promise<unknown | undefined> {
  const run = () =>
    runWithAbortTimer(ABORT_TIMER_MS, async (signal) => {
      const response = await mcpRequest(cfg, { jsonrpc: "2.0", id: 1, method: "tools/list" }, signal);
      if (response.status < 200 || response.status >= 300) return undefined;
      const envelope = parseEnvelope(await response.text());
      if (!envelope.ok) return undefined;
      const result = (envelope.doc as { result?: unknown } | null)?.result;
      return typeof result === "object" && result !== null ? result : undefined;
    });
  try {
    const result = await withDeadline(run(), TOOL_CALL_MS, () => TIMED_OUT);
    return result === TIMED_OUT ? undefined : result;
  } catch {
    return undefined;
  }
}
