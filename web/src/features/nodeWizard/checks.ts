// The wizard's local checks: the folder name, the OpenCode settings, the
// Codex provider form and its gate, and the scrubbing of a typed key out of
// every message shown.
import { t } from "#/i18n/translate";
import "./texts";

export const FOLDER_MAX = 64;

// Checked in this order, so "Abc" reads as a character problem and "1abc"
// as a first-letter one.
export function folderError(raw: string): string | null {
  const v = raw.trim();
  if (!v) return t("nodeWizard.folder.empty");
  if (v.length > FOLDER_MAX) return t("nodeWizard.folder.tooLong", { max: FOLDER_MAX });
  if (!/^[a-z0-9-]+$/.test(v)) return t("nodeWizard.folder.chars");
  if (!/^[a-z]/.test(v)) return t("nodeWizard.folder.first");
  return null;
}

export type OpenCodeGeneration = "v1" | "v2";

const V2_MODEL = /^(?!\.+\/)[A-Za-z0-9_.:-]+\/(?!\.+$)[A-Za-z0-9_.:-]+$/;
export const V2_MODEL_MAX = 100;

export const isV2Model = (model: string): boolean => model.length <= V2_MODEL_MAX && V2_MODEL.test(model);

export function opencodeCreateError(input: { runtime: string; generation: string; consent: boolean; model: string }): string | null {
  if (input.runtime !== "opencode-cli") return null;
  if (input.generation !== "v1" && input.generation !== "v2") return t("nodeWizard.opencode.generationRequired");
  if (input.generation === "v1") return null;
  if (!input.consent) return t("nodeWizard.opencode.consentRequired");
  if (!isV2Model(input.model.trim())) return t("nodeWizard.opencode.modelInvalid");
  return null;
}

export type ProviderChoice = "none" | "deepseek" | "minimax" | "custom-openai-compat";

export interface ProviderForm {
  choice: ProviderChoice;
  baseUrl: string;
  model: string;
  apiKey: string;
  secretRef: string | null;
}

export const EMPTY_PROVIDER_FORM: ProviderForm = { choice: "none", baseUrl: "", model: "", apiKey: "", secretRef: null };
export const API_KEY_MAX_LENGTH = 4096;

export interface ProviderPreset {
  id: Exclude<ProviderChoice, "none">;
  baseUrl: string;
  models: readonly string[];
}

export const CODEX_PROVIDER_PRESETS: readonly ProviderPreset[] = [
  { id: "deepseek", baseUrl: "https://api.deepseek.com/v1", models: ["deepseek-v4-pro", "deepseek-chat"] },
  { id: "minimax", baseUrl: "https://api.minimax.io/v1", models: ["MiniMax-M3"] },
  { id: "custom-openai-compat", baseUrl: "", models: [] },
];

export const CODEX_RUNTIMES = ["codex-app-server", "codex-sdk"];
export const presetsFor = (runtime: string): readonly ProviderPreset[] => (CODEX_RUNTIMES.includes(runtime) ? CODEX_PROVIDER_PRESETS : []);

// The first thing wrong with the form as typed, or null.
export function providerFormIssue(form: ProviderForm): string | null {
  if (form.choice === "none") return null;
  const url = form.baseUrl.trim();
  if (!url) return t("nodeWizard.provider.issue.url");
  try {
    const parsed = new URL(url);
    if (parsed.protocol !== "https:" && parsed.protocol !== "http:") return t("nodeWizard.provider.issue.url");
    if (parsed.username || parsed.password) return t("nodeWizard.provider.issue.url");
  } catch {
    return t("nodeWizard.provider.issue.url");
  }
  if (!form.model.trim()) return t("nodeWizard.provider.issue.model");
  if (!form.apiKey && !form.secretRef) return t("nodeWizard.provider.issue.key");
  if (form.apiKey.length > API_KEY_MAX_LENGTH) return t("nodeWizard.provider.issue.keyLong", { max: API_KEY_MAX_LENGTH });
  return null;
}

// Only "use the Codex login" gets through: this client has nowhere safe to
// send a typed provider key yet, so a preset ends the creation locally and
// the key never leaves the form.
export function codexSubmitGate(runtime: string, form: ProviderForm): { ok: true } | { ok: false; text: string } {
  if (!CODEX_RUNTIMES.includes(runtime) || form.choice === "none") return { ok: true };
  return { ok: false, text: providerFormIssue(form) ?? t("nodeWizard.provider.hubNotReady") };
}

// Plain text replacement: a key is never turned into a pattern, and an empty
// key replaces nothing.
export function scrubSecret(text: string, key: string): string {
  if (!key) return text;
  return text.split(key).join("[redacted]");
}
