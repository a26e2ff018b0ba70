import { messageOf } from "#/hub/errors";
import { appFetch, type FetchLike } from "#/hub/http";
import { hubPath } from "#/hub/path";
import { t } from "#/i18n/translate";
import { forgetAuthMe } from "./authMe";
import { normalizeServerUrl } from "./serverUrl";
import "./texts";

export const EDIT_PROBE_TIMEOUT_MS = 10000;

export type HubEditFailureKind = "bad-url" | "unreachable" | "not-hub" | "token-rejected" | "other-user" | "server-error";

export type HubEditResult = { ok: true; serverUrl: string; changed: boolean } | { ok: false; kind: HubEditFailureKind; detail: string };

export const HUB_EDIT_FAILURE_KEY: Record<HubEditFailureKind, string> = {
  "bad-url": "accounts.editBadUrl",
  unreachable: "accounts.editUnreachable",
  "not-hub": "accounts.editNotHub",
  "token-rejected": "accounts.editTokenRejected",
  "other-user": "accounts.editOtherUser",
  "server-error": "accounts.editServerError",
};

export const offersRelogin = (kind: HubEditFailureKind): boolean => kind === "token-rejected";

export const hubEditFailureText = (failure: { kind: HubEditFailureKind; detail: string }): string =>
  t(HUB_EDIT_FAILURE_KEY[failure.kind], { detail: failure.detail });

export interface HubEditInput {
  serverUrl: string;
  currentServerUrl: string;
  token: string;
  username?: string;
}

const withoutSlash = (s: string) => s.replace(/\/+$/, "");

// Checks a new address for a saved account before anything is stored. The
// saved token goes to the new address only after it answered /health like a
// Hub; the native client drops the token on a redirect to another origin.
export async function validateHubEdit(
  input: HubEditInput,
  fetchImpl: FetchLike = appFetch,
  timeoutMs: number = EDIT_PROBE_TIMEOUT_MS,
): Promise<HubEditResult> {
  const normalized = normalizeServerUrl(input.serverUrl);
  if (!normalized.ok) return { ok: false, kind: "bad-url", detail: "" };
  const current = withoutSlash(input.currentServerUrl ?? "");
  if (normalized.url.toLowerCase() === current.toLowerCase()) return { ok: true, serverUrl: current, changed: false };
  const controller = new AbortController();
  const timer = setTimeout(() => controller.abort(new DOMException("The operation timed out.", "TimeoutError")), timeoutMs);
  try {
    let health: Response;
    try {
      health = await fetchImpl(normalized.url + hubPath(["health"]), { signal: controller.signal });
    } catch (error) {
      return { ok: false, kind: "unreachable", detail: messageOf(error) };
    }
    if (health.status < 200 || health.status > 299) return { ok: false, kind: "not-hub", detail: `HTTP ${health.status}` };
    let me: Response;
    let text: string;
    try {
      me = await fetchImpl(normalized.url + hubPath(["api", "auth", "me"]), {
        headers: { Authorization: `Bearer ${input.token}`, "Content-Type": "application/json" },
        signal: controller.signal,
      });
      text = await me.text();
    } catch (error) {
      return { ok: false, kind: "unreachable", detail: messageOf(error) };
    }
    if (me.status === 401 || me.status === 403) return { ok: false, kind: "token-rejected", detail: `HTTP ${me.status}` };
    if (me.status < 200 || me.status > 299) return { ok: false, kind: "server-error", detail: `HTTP ${me.status}` };
    let body: unknown;
    try {
      body = JSON.parse(text);
    } catch {
      return { ok: false, kind: "not-hub", detail: "auth/me is not JSON" };
    }
    const b = (typeof body === "object" && body !== null ? body : {}) as { user?: { username?: unknown }; username?: unknown };
    const answered = [b.user?.username, b.username].find((n): n is string => typeof n === "string" && n.trim() !== "");
    if (!answered) return { ok: false, kind: "not-hub", detail: "auth/me has no user" };
    const known = (input.username ?? "").trim();
    if (known !== "" && answered.trim() !== known) return { ok: false, kind: "other-user", detail: answered };
    return { ok: true, serverUrl: normalized.url, changed: true };
  } finally {
    clearTimeout(timer);
  }
}

export interface HubEditSaveDeps {
  updateHubProfile(profileId: string, update: { serverUrl: string; displayName?: string | null }): Promise<void>;
  markHubProfileRequiresReauth(profileId: string, required?: boolean): Promise<boolean>;
}

// Stores a checked edit. A new address may serve a Hub where the sign-in is
// fine again, and every cached who-am-I answer may now be of another Hub.
export async function saveHubEdit(
  profileId: string,
  edit: { serverUrl: string; changed: boolean; displayName?: string | null },
  deps: HubEditSaveDeps,
): Promise<void> {
  await deps.updateHubProfile(profileId, { serverUrl: edit.serverUrl, displayName: edit.displayName });
  if (!edit.changed) return;
  await deps.markHubProfileRequiresReauth(profileId, false);
  forgetAuthMe();
}
