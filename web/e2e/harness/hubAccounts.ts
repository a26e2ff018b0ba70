// Accounts on the stand-in Hub as the tests make and drive them from
// outside the page: registered over HTTP, their network and user looked up
// through who-am-I, and their calls sent with their own token.
import type { Hub } from "./nativeStack";

export interface HubAccount {
  username: string;
  token: string;
  network: string;
  userId: string;
}

export interface HubAnswer<T> {
  status: number;
  body: T;
}

// One call as `token`, its status kept and its body parsed whatever the
// status: for tests that look at refusals.
export async function hubRequest<T = Record<string, unknown>>(hub: Hub, token: string, method: string, path: string, body?: unknown): Promise<HubAnswer<T>> {
  const r = await fetch(hub.origin + path, {
    method,
    headers: { Authorization: `Bearer ${token}`, "Content-Type": "application/json" },
    body: body === undefined ? undefined : JSON.stringify(body),
  });
  return { status: r.status, body: (await r.json()) as T };
}

// The same call where anything but success is the test's own fault: the
// error names the call and what the Hub answered.
export async function hubCall<T = Record<string, unknown>>(hub: Hub, token: string, method: string, path: string, body?: unknown): Promise<T> {
  const { status, body: value } = await hubRequest<T>(hub, token, method, path, body);
  if (status < 200 || status > 299) throw new Error(`${method} ${path}: HTTP ${status} ${JSON.stringify(value)}`);
  return value;
}

interface Me {
  user?: { user_id?: string };
  network_id?: string | null;
  networks?: Array<{ network_id: string }>;
}

// A new account and the network who-am-I puts it in.
export async function registerAccount(hub: Hub, username: string, password: string): Promise<HubAccount> {
  const token = await hub.register(username, password);
  const me = await hubCall<Me>(hub, token, "GET", "/api/auth/me");
  const network = me.network_id ?? me.networks?.[0]?.network_id;
  if (!network) throw new Error(`no network for ${username}: ${JSON.stringify(me)}`);
  return { username, token, network, userId: me.user?.user_id ?? "" };
}
