import { fetchAuthMe, pickDefaultNetworkId } from "./account/authMe";
import { classifyLoginFailure } from "./account/loginFailure";
import { hubHeaders, type HubConfig } from "./config";
import { appFetch } from "./http";
import { SERVER_VERSION_MARK } from "./interface";
import { ABORT_TIMER_MS, TOOL_CALL_MS, runWithAbortTimer, withDeadline } from "./timers";

export type LoginResult =
  | { ok: true; cfg: HubConfig; mustChangePassword: boolean }
  | { ok: false; kind: "server-error" | "bad-credentials" | "unreachable"; error: string };

export async function resolveAccountIdentity(cfg: HubConfig): Promise<{ networkId?: string; username?: string }> {
  try {
    const me = await withDeadline(fetchAuthMe(cfg), TOOL_CALL_MS, () => null);
    if (!me) return {};
    const out: { networkId?: string; username?: string } = {};
    const networkId = pickDefaultNetworkId(me);
    if (networkId) out.networkId = networkId;
    const name = me.user?.username ?? me.username;
    if (typeof name === "string" && name.trim() !== "") out.username = name.trim();
    return out;
  } catch {
    return {};
  }
}

export async function fetchNetworkId(cfg: HubConfig): Promise<string | undefined> {
  return (await resolveAccountIdentity(cfg)).networkId;
}

export async function login(serverUrl: string, username: string, password: string, clientLabel?: string): Promise<LoginResult> {
  try {
    const body: Record<string, string> = { username, password };
    if (clientLabel) body.client_label = clientLabel;
    const { status, text } = await runWithAbortTimer(ABORT_TIMER_MS, async (signal) => {
      const response = await appFetch(`${serverUrl}/api/auth/login`, {
        method: "POST",
        headers: { "Content-Type": "application/json" },
        body: JSON.stringify(body),
        signal,
      });
      return { status: response.status, text: await response.text() };
    });
    if (text.trim() === "") return { ok: false, kind: "server-error", error: "Hub 无响应内容 — 检查地址和端口（Hub 默认 9999）" };
    let reply: Record<string, unknown>;
    try {
      reply = JSON.parse(text);
    } catch {
      return { ok: false, kind: "server-error", error: `Hub 返回了非 JSON 内容（HTTP ${status}）— 确认地址指向 Hub` };
    }
    if (reply?.ok !== true) {
      return {
        ok: false,
        kind: classifyLoginFailure(false, status),
        error: typeof reply?.error === "string" && reply.error ? reply.error : `HTTP ${status}`,
      };
    }
    const token = [reply.token, reply.user_token, reply.access_token].find((t) => typeof t === "string" && t !== "") as
      | string
      | undefined;
    if (!token) return { ok: false, kind: "server-error", error: "login ok but no token in response" };
    const networkId = await fetchNetworkId({ serverUrl, token });
    const cfg: HubConfig = { serverUrl, token, username };
    if (networkId) cfg.networkId = networkId;
    return { ok: true, cfg, mustChangePassword: reply.must_change_password === true };
  } catch (error) {
    const message = (error as { message?: unknown } | null)?.message;
    return { ok: false, kind: classifyLoginFailure(true, 0), error: typeof message === "string" && message ? message : "network error" };
  }
}

export async function fetchServerVersion(cfg: HubConfig): Promise<string | undefined> {
  try {
    const text = await runWithAbortTimer(ABORT_TIMER_MS, async (signal) => {
      const response = await appFetch(`${cfg.serverUrl}/api/version`, { headers: hubHeaders(cfg), signal });
      return response.ok ? await response.text() : "";
    });
    const escaped = SERVER_VERSION_MARK.replace(/[.*+?^${}()|[\]\\]/g, "\\$&");
    return new RegExp(`${escaped}(\\S+)`, "i").exec(text)?.[1];
  } catch {
    return undefined;
  }
}

export async function fetchHubHealthCapabilities(cfg: Pick<HubConfig, "serverUrl">): Promise<string[]> {
  try {
    return await runWithAbortTimer(ABORT_TIMER_MS, async (signal) => {
      const response = await appFetch(`${cfg.serverUrl.replace(/\/$/, "")}/health`, { signal });
      if (!response.ok) return [];
      const body = (await response.json()) as { capabilities?: unknown };
      return Array.isArray(body?.capabilities) ? body.capabilities.filter((c): c is string => typeof c === "string") : [];
    });
  } catch {
    return [];
  }
}
