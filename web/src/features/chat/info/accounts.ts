// The account rows of the info panel: the node's Antigravity sign-in as its
// node record reports it, and its Codex and Grok sign-ins as its
// configuration reports them, each with its state and, unless a sign-in is
// needed, the account's name.
import { t } from "#/i18n/translate";
import { maskAccount } from "#/features/runtimeLogin/account";
import type { AccountRow } from "./groups";

export type LoginState = "logged_in" | "expired" | "needs_login" | "unknown";

export interface AccountLine {
  key: AccountRow;
  state: LoginState;
  detail: string;
}

const STATES: readonly LoginState[] = ["logged_in", "expired", "needs_login"];
const stateOf = (v: unknown): LoginState => (STATES.includes(v as LoginState) ? (v as LoginState) : "unknown");
const text = (v: unknown): string => (typeof v === "string" ? v.trim() : "");

// Antigravity reports "not_logged_in" besides "needs_login", and has no
// "expired".
function agyStateOf(v: unknown): LoginState {
  if (v === "logged_in") return "logged_in";
  return v === "needs_login" || v === "not_logged_in" ? "needs_login" : "unknown";
}

export interface AgyLogin {
  state: unknown;
  account: unknown;
}

// A runtime's row shows when the node runs it or reports a sign-in for it.
export function chatInfoAccounts(config: Record<string, unknown> | null | undefined, runtime: string, agy?: AgyLogin | null): AccountLine[] {
  const rt = runtime.toLowerCase();
  const out: AccountLine[] = [];
  if (rt.includes("antigravity") || (agy && agy.state !== undefined && agy.state !== null)) {
    const state = agyStateOf(agy?.state);
    // The same masked form the node's sign-in section shows.
    const account = maskAccount(agy?.account, "agy");
    out.push({ key: "agyLogin", state, detail: t("chat.info.agyLoginState." + state) + (state !== "needs_login" && account ? " · " + account : "") });
  }
  if (!config) return out;
  for (const [key, name, prefix] of [
    ["codexLogin", "codex", "chat.info.codexLoginState."],
    ["grokLogin", "grok", "chat.info.grokLoginState."],
  ] as const) {
    const reported = config[`${name}_login_state`];
    if (!rt.includes(name) && reported === undefined) continue;
    const state = stateOf(reported);
    const account = text(config[`${name}_account`]);
    const detail = t(prefix + state) + (state !== "needs_login" && account ? " · " + account : "");
    out.push({ key, state, detail });
  }
  return out;
}

export interface LoginBanner {
  key: "codexLogin" | "grokLogin";
  text: string;
}

// A node of Codex or Grok whose sign-in ran out or never happened cannot
// answer; the panel says so above its rows, but only for the runtime the
// node runs and only where the node can be signed in from here, since a
// banner the user cannot act on is noise. A text left empty shows none.
export function chatInfoLoginBanner(lines: readonly AccountLine[], runtime: string, capable: { codex: boolean; grok: boolean }): LoginBanner | null {
  const rt = runtime.toLowerCase();
  for (const key of ["codexLogin", "grokLogin"] as const) {
    const name = key === "codexLogin" ? "codex" : "grok";
    if (!rt.includes(name) || !capable[name]) continue;
    const line = lines.find((l) => l.key === key);
    if (!line || (line.state !== "expired" && line.state !== "needs_login")) continue;
    const text = t(`chat.info.loginBanner.${key}.${line.state}`).trim();
    if (text) return { key, text };
  }
  return null;
}
