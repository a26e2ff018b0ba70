// One password change under token rotation: the old token is marked as
// retiring before the request, so the Hub's 401s to it while it signs this
// device over do not flag the account, and it stays retiring only when the
// Hub handed back a new token.
import type { ChangePasswordReply } from "#/hub/account/password";
import type { HubConfig } from "#/hub/config";
import { changePasswordFormProblem, type ChangePasswordForm } from "./passwordRules";

export type ChangeFailureKind = "network" | "signed-out" | "wrong-current" | "too-short" | "too-common" | "server";

export function classifyChangePasswordFailure(failure: { thrown: true } | { status: number; message: string }): ChangeFailureKind {
  if ("thrown" in failure) return "network";
  if (failure.status === 401) return "signed-out";
  const text = failure.message.toLowerCase();
  if (text.includes("incorrect current password")) return "wrong-current";
  if (text.includes("at least") && text.includes("characters")) return "too-short";
  if (text.includes("too common")) return "too-common";
  return "server";
}

export interface ChangePasswordDeps {
  send: (cfg: HubConfig, current: string, next: string) => Promise<ChangePasswordReply>;
  beginTokenRotation: (profileId: string, token: string) => (committed: boolean) => void;
  profileId: string;
  t: (key: string, params?: Record<string, unknown>) => string;
}

// What the page shows after a change: a success text, or an error text with
// the failure kind (so that a wrong current password clears only that field).
export type ChangeOutcome =
  | { ok: true; text: string }
  | { ok: false; text: string; kind: ChangeFailureKind | "form" | "save" };

// `onSaved` gets the new token (or none) and keeps it; its rejection is the
// save failure text, not a failed change.
export async function runChangePassword(
  cfg: HubConfig,
  form: ChangePasswordForm,
  deps: ChangePasswordDeps,
  onSaved: (token: string | undefined) => Promise<void>,
): Promise<ChangeOutcome> {
  const problem = changePasswordFormProblem(form);
  if (problem) return { ok: false, kind: "form", text: deps.t(`password.err.${problem}`) };
  const finish = deps.beginTokenRotation(deps.profileId, cfg.token);
  let reply: ChangePasswordReply;
  try {
    reply = await deps.send(cfg, form.current, form.next);
  } catch (error) {
    finish(false);
    throw error;
  }
  const newToken = reply.ok && typeof reply.token === "string" && reply.token !== "" ? reply.token : undefined;
  finish(newToken !== undefined);
  if (!reply.ok) {
    const kind = classifyChangePasswordFailure(reply);
    return { ok: false, kind, text: kind === "server" ? deps.t("password.err.server", { msg: reply.message }) : deps.t(`password.err.${kind}`) };
  }
  try {
    await onSaved(newToken);
  } catch (error) {
    const msg = error instanceof Error && error.message ? error.message : String(error);
    return { ok: false, kind: "save", text: deps.t("password.savedFailed", { msg }) };
  }
  return { ok: true, text: deps.t("password.done") };
}
