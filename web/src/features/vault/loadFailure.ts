// What the vault and grant screens say when the key list cannot be read:
// a title for the kind of failure and a hint on what to do, the wrapper's
// own text where it already tells more than the title.
import type { SecretFailure } from "#/hub/secrets/vault";
import { t } from "#/i18n/translate";
import "./texts";

export function vaultLoadFailure(failure: Pick<SecretFailure, "error" | "issue" | "unsupported" | "forbidden">): { title: string; hint: string } {
  if (failure.issue === "signIn") return { title: t("vault.load.signIn"), hint: t("vault.load.signInHint") };
  if (failure.issue === "timeout") return { title: t("vault.load.timeout"), hint: t("vault.load.retryHint") };
  if (failure.issue === "network") return { title: t("vault.load.network"), hint: failure.error || t("vault.load.retryHint") };
  if (failure.forbidden) return { title: t("vault.load.forbidden"), hint: t("vault.load.forbiddenHint") };
  if (failure.unsupported) return { title: t("vault.load.unsupported"), hint: failure.error };
  return { title: t("vault.load.failed"), hint: failure.error || t("vault.load.retryHint") };
}
