// What the sign-in form does with its input, apart from drawing it: when it
// may be sent, which heading it wears, and the sign-in or registration with
// the hand-over of the new account. The Hub calls and the hand-over are
// injected, so every branch runs in a table without a Hub.
import type { LoginFailureKind } from "#/hub/account/loginFailure";
import { validateNewUser } from "#/hub/account/newUser";
import type { NewAccount } from "#/hub/account/register";
import { normalizeServerUrl } from "#/hub/account/serverUrl";
import { messageOf } from "#/hub/errors";
import type { LoginResult } from "#/hub/identity";
import { t } from "#/i18n/translate";
import { profileUnauthorizedReason } from "#/platform/credentials";
import type { HubConfig } from "#/platform/hubConfig";
import "./entryTexts";

export type LoginMode = "login" | "register";

export interface LoginForm {
  address: string;
  username: string;
  password: string;
  displayName: string;
  mode: LoginMode;
}

export function canSubmit(form: Pick<LoginForm, "address" | "username" | "password">, busy: boolean): boolean {
  return !busy && form.address.trim() !== "" && form.username.trim() !== "" && form.password !== "";
}

// A saved account signing in again keeps its user: registering is not offered.
export const effectiveMode = (mode: LoginMode, reauthenticating: boolean): LoginMode => (reauthenticating ? "login" : mode);

// A sign-in the Hub ended for idleness reads differently from one that was
// revoked: the user did nothing wrong.
export const isExpiredSignIn = (profileId: string | undefined, reasonOf: (id: string) => string | undefined = profileUnauthorizedReason): boolean =>
  !!profileId && reasonOf(profileId) === "token_expired";

export type LoginVariant = "expired" | "reauth" | "register" | "add" | "connect";

export function loginVariant(s: { reauthenticating: boolean; expired: boolean; adding: boolean; mode: LoginMode }): LoginVariant {
  if (s.reauthenticating) return s.expired ? "expired" : "reauth";
  if (s.mode === "register") return "register";
  return s.adding ? "add" : "connect";
}

export const VARIANT_TEXT_KEYS: Record<LoginVariant, { title: string; copy: string }> = {
  expired: { title: "sessions.expiredTitle", copy: "sessions.expiredCopy" },
  reauth: { title: "login.reauthTitle", copy: "login.reauthCopy" },
  register: { title: "login.registerTitle", copy: "login.registerCopy" },
  add: { title: "accounts.addTitle", copy: "accounts.addCopy" },
  connect: { title: "login.title", copy: "setup.loginIntro" },
};

// The warning under the address field: plain HTTP carries the password and
// the token in the clear.
export const isPlainHttp = (address: string): boolean => /^http:\/\//i.test(address.trim());

export interface LoginFailure {
  kind: LoginFailureKind;
  detail: string;
}

export type SubmitOutcome = { ok: true } | { ok: false; failure: LoginFailure | null; error: string };

export interface SubmitDeps {
  login: (serverUrl: string, username: string, password: string, clientLabel: string) => Promise<LoginResult>;
  register: (serverUrl: string, account: NewAccount) => Promise<HubConfig>;
  // Saves the account and makes it the window's; a rejection means it was not kept.
  onSignIn: (cfg: HubConfig) => Promise<void>;
  clientLabel: string;
  // The weak-password flag of a fresh sign-in.
  recordLogin?: (cfg: HubConfig, mustChangePassword: boolean) => void;
}

const errorText = (error: unknown): string => messageOf(error) || String(error);
const failed = (failure: LoginFailure | null, error = ""): SubmitOutcome => ({ ok: false, failure, error });

async function handOver(cfg: HubConfig, deps: SubmitDeps): Promise<SubmitOutcome> {
  try {
    await deps.onSignIn(cfg);
    return { ok: true };
  } catch (error) {
    return failed(null, t("login.saveFailed") + errorText(error));
  }
}

export async function submitLogin(form: LoginForm, deps: SubmitDeps): Promise<SubmitOutcome> {
  const address = normalizeServerUrl(form.address);
  if (!address.ok) return failed({ kind: "bad-url", detail: "" });
  const username = form.username.trim();

  if (form.mode === "register") {
    const problem = validateNewUser({ username, password: form.password });
    if (problem) return failed(null, t(`users.err.${problem}`));
    let cfg: HubConfig;
    try {
      cfg = await deps.register(address.url, {
        username,
        password: form.password,
        displayName: form.displayName,
        clientLabel: deps.clientLabel,
      });
    } catch (error) {
      return failed(null, `${t("login.registerFailed")}: ${errorText(error)}`);
    }
    // The account exists now; a failing save must not read as a failed
    // registration, or the user would register the same name again.
    return handOver(cfg, deps);
  }

  const result = await deps.login(address.url, username, form.password, deps.clientLabel);
  if (!result.ok) return failed({ kind: result.kind, detail: result.error });
  deps.recordLogin?.(result.cfg, result.mustChangePassword);
  return handOver(result.cfg, deps);
}
