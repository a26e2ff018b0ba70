// The wizard's request and its wait: the node spec built as quick creation
// builds it, with the wizard's extra choices on top, and the texts a refused
// or failed creation ends in.
import { buildQuickCreateSpec, unknownFlagRefusal, type AwaitTiming } from "#/features/nodeCreate/createFlow";
import { isWorkdirError, workdirRefusalText } from "#/features/nodeCreate/names";
import { describeWindowsRuntimeRefusalError } from "#/hub/nodes/hostPlatform";
import { t } from "#/i18n/translate";
import { scrubSecret, type OpenCodeGeneration } from "./checks";
import { validDaemonProviderReference, type DaemonProviderReference } from "./codexBinding";
import { gitWorktreeErrorText, gitWorktreeForRequest, isGitWorktreeError, type GitWorktreeForm } from "./worktree";
import "./texts";

// First pass 1.2 s after the answer, then 1.5 s after each pass ends, 45 s in all.
export const WIZARD_AWAIT_TIMING: AwaitTiming = { firstMs: 1200, passMs: 1500, limitMs: 45000 };

export interface WizardSpecInput {
  name: string;
  runtime: string;
  model: string;
  suggestedModels: readonly string[];
  permissionMode: string;
  maxTurns: string;
  budget: string;
  generation: OpenCodeGeneration;
  consent: boolean;
  codexAutoExec: boolean;
  workdir: string;
  worktree: GitWorktreeForm;
  // The managed or bound daemon provider a Codex node starts with.
  daemonProvider?: DaemonProviderReference | null;
}

const positiveNumber = (raw: string): number | null => {
  const v = raw.trim();
  if (!v) return null;
  const n = Number(v);
  return Number.isFinite(n) && n > 0 ? n : null;
};

export class InvalidDaemonProviderError extends Error {
  constructor() {
    super("invalid_daemon_provider_create");
  }
}

// Throws `InvalidDaemonProviderError` for a daemon provider on another
// runtime than Codex, or one that is not a whole reference.
export function buildWizardSpec(input: WizardSpecInput): Record<string, unknown> {
  const provider = input.daemonProvider ?? null;
  if (provider && (input.runtime !== "codex-app-server" || !validDaemonProviderReference(provider))) throw new InvalidDaemonProviderError();
  const spec = buildQuickCreateSpec({
    name: input.name,
    runtime: input.runtime,
    // The daemon provider's model is the one the node runs.
    model: provider ? provider.model : input.model,
    codexPermission: input.codexAutoExec ? "auto_execute" : "safe",
    workdir: input.workdir,
  });
  const flags = { ...(spec.flags as Record<string, unknown>) };
  if (input.runtime === "claude-agent-sdk") {
    flags.permissionMode = input.permissionMode || "default";
    const turns = positiveNumber(input.maxTurns);
    const budget = positiveNumber(input.budget);
    if (turns !== null) flags.maxTurns = Math.floor(turns);
    if (budget !== null) flags.budget = budget;
  }
  if (input.runtime === "opencode-cli") {
    flags.opencodeGeneration = input.generation;
    if (input.generation === "v2" && input.consent) flags.opencodeUnsafeTools = true;
  }
  if (provider) flags.daemonProvider = { revision: provider.revision, provider_id: provider.provider_id, auth_id: provider.auth_id, model: provider.model };
  spec.flags = flags;
  if (input.suggestedModels.length) spec.suggested_models = [...input.suggestedModels];
  const worktree = gitWorktreeForRequest(input.worktree);
  if (worktree) spec.git_worktree = worktree;
  return spec;
}

// Why the Hub refused the creation, in the order the descriptions apply.
export function wizardRefusalText(error: string): string {
  const windows = describeWindowsRuntimeRefusalError(error);
  if (windows) return windows;
  const code = error.split(/[\s:]/)[0];
  if (isGitWorktreeError(code)) return gitWorktreeErrorText(code);
  if (code === "node_name_conflict") return t("quickCreate.nameConflict");
  const flags = unknownFlagRefusal(error);
  if (flags) return flags;
  if (isWorkdirError(code)) return workdirRefusalText(code);
  return error;
}

// Every message the wizard shows passes through here: a typed key is never shown.
export const shownWizardText = (text: string, key: string): string => scrubSecret(text, key);

export function verdictFailureText(text: string): string {
  const windows = describeWindowsRuntimeRefusalError(text);
  return windows ? t("nodeWizard.state.failed", { text: windows }) : t("nodeWizard.state.verdictFailed", { text });
}
