// The node secrets panel's and request card's rules: the texts of a list and
// of a write's outcome, the restart offer after a save, the pasted value's
// checks and the look-alike vault names. Texts are looked up when asked for.
import { compareNodeVersion } from "#/hub/nodeVersion";
import { t } from "#/i18n/translate";
import { SECRET_VALUE_MAX_BYTES, type SecretActivation, type SecretKeyEntry } from "./snapshot";
import "./texts";

export const RESTART_COUNTDOWN_SECONDS = 5;
export const SECRET_LIST_SOFT_TIMEOUT_MS = 8000;
const NODE_SECRETS_MIN_VERSION = "2.5.0-preview.137";

export const secretListStatusText = (status: "loading" | "timed_out"): string =>
  t(status === "loading" ? "nodeSecrets.listLoading" : "nodeSecrets.listTimedOut");

// Store keys, plus the keys the node holds on its own where the store has
// no node key of that name; sorted by name.
export interface MergedSecretKey extends SecretKeyEntry {
  independentOnly?: true;
}
export function mergeNodeSecretKeys(keys: readonly SecretKeyEntry[], independentKeys: readonly string[]): MergedSecretKey[] {
  const out: MergedSecretKey[] = keys.map((k) => ({ ...k }));
  const nodeKeys = new Set(keys.filter((k) => k.source === "node").map((k) => k.key));
  for (const key of new Set(independentKeys)) {
    if (!nodeKeys.has(key)) out.push({ key, source: "node", independentOnly: true });
  }
  return out.sort((a, b) => (a.key < b.key ? -1 : a.key > b.key ? 1 : a.source < b.source ? -1 : 1));
}

// Unknown versions are not asked to upgrade: the store's own answer tells.
export const nodeSecretsNeedsUpgrade = (version: unknown): boolean => compareNodeVersion(version, NODE_SECRETS_MIN_VERSION) === -1;

export function vaultActivationLabel(activation: SecretActivation, isNode: boolean): string {
  if (!isNode) return t("nodeSecrets.activation.machine");
  if (activation === "hot_applied") return t("nodeSecrets.activation.hot_applied");
  if (activation === "hot_pending_idle") return t("nodeSecrets.activation.hot_pending_idle");
  if (activation === "shadowed") return t("nodeSecrets.activation.shadowed");
  return t("nodeSecrets.activation.next_start");
}

export type WriteOutcome = { text: string; offerRestart: boolean };

export function secretWriteOutcome(activation: SecretActivation, op: "put" | "delete", isNode: boolean): WriteOutcome {
  const put = op === "put";
  if (activation === "shadowed") return { text: t("nodeSecrets.shadowed"), offerRestart: false };
  if (activation === "hot_applied") return { text: t(put ? "nodeSecrets.savedHot" : "nodeSecrets.deletedHot"), offerRestart: false };
  if (activation === "hot_pending_idle") return { text: t(put ? "nodeSecrets.savedPendingIdle" : "nodeSecrets.deletedPendingIdle"), offerRestart: false };
  const key = isNode ? (put ? "nodeSecrets.nodeSavedNextStart" : "nodeSecrets.nodeDeletedNextStart") : put ? "nodeSecrets.machineSavedNextStart" : "nodeSecrets.machineDeletedNextStart";
  return { text: t(key), offerRestart: true };
}

export type RestartChoice =
  | { kind: "checking" }
  | { kind: "scheduled"; seconds: number }
  | { kind: "sent" }
  | { kind: "busy" }
  | { kind: "manual"; alias?: string };

export interface RestartCapability {
  // null: not known yet.
  canUpdateConfig: boolean | null;
  online: boolean;
  alias?: string;
}

export function restartChoiceAfterSecret(node: RestartCapability): RestartChoice {
  if (node.canUpdateConfig === null) return { kind: "checking" };
  if (node.canUpdateConfig && node.online) return { kind: "scheduled", seconds: RESTART_COUNTDOWN_SECONDS };
  return { kind: "manual", alias: node.alias };
}

export function restartChoiceAfterAttempt(result: { ok: boolean; error?: string }, alias?: string): RestartChoice {
  if (result.ok) return { kind: "sent" };
  if (result.error === "node_busy_in_flight") return { kind: "busy" };
  return { kind: "manual", alias };
}

export const restartCommandText = (alias?: string): string =>
  alias && alias.trim() !== "" ? t("nodeSecrets.restartCommand", { alias }) : t("nodeSecrets.restartOnMachine");

export function restartChoiceText(choice: RestartChoice): string {
  switch (choice.kind) {
    case "checking":
      return t("nodeSecrets.restartChecking");
    case "scheduled":
      return t("nodeSecrets.restartScheduled", { seconds: choice.seconds });
    case "sent":
      return t("nodeSecrets.restartSent");
    case "busy":
      return t("nodeSecrets.restartBusy");
    case "manual":
      return t("nodeSecrets.restartManual", { command: restartCommandText(choice.alias) });
  }
}

// A pasted value's first problem, or null. `formatOk` is the key's own
// format rule, when the key has one.
export function validateManualSecretDraft(value: string, formatOk?: (value: string) => boolean): string | null {
  if (value === "") return t("nodeSecrets.pasteEmpty");
  if (value.includes("\0")) return t("nodeSecrets.pasteNul");
  if (new TextEncoder().encode(value).length > SECRET_VALUE_MAX_BYTES) return t("nodeSecrets.pasteTooLarge");
  if (formatOk && !formatOk(value)) return t("nodeSecrets.pasteFormat");
  return null;
}

const foldName = (name: string) => name.toLowerCase().replace(/[^\p{L}\p{N}]/gu, "");

// The names among `names` that another one equals once case and everything
// but letters and digits are dropped: "GH_TOKEN" and "GHTOKEN".
export function confusableSecretName(name: string, names: readonly string[]): boolean {
  const folded = foldName(name);
  return names.some((other) => other !== name && foldName(other) === folded);
}
