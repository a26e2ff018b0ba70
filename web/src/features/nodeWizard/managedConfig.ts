// The daemon-managed Codex configurations a new node can start with: the
// daemon's own enabled providers whose Codex runtime holds a stored API key,
// the key configurations of each, and its models. ChatGPT logins are not
// offered: they are not copied to a new node.
import type { DaemonSnapshot } from "#/hub/providers/bind";
import { runtimeCredentials, type DaemonProviderReference } from "./codexBinding";
import { isCodexPlainModel } from "./hubProviders";

type Doc = Record<string, unknown>;
const text = (v: unknown): string => (typeof v === "string" ? v.trim() : "");

export interface ManagedChoice {
  id: string;
  label: string;
  authIds: string[];
  models: string[];
}

export function managedCodexChoices(snapshot: DaemonSnapshot | null): ManagedChoice[] {
  if (!snapshot) return [];
  const out: ManagedChoice[] = [];
  for (const entry of snapshot.providers as Doc[]) {
    const id = text(entry.id);
    if (!id || entry.enabled !== true) continue;
    const authIds = runtimeCredentials(entry, "codex-tui")
      .filter((c) => c.kind === "api_key" && c.present === true && text(c.id))
      .map((c) => text(c.id));
    if (authIds.length === 0) continue;
    const models = [...new Set((Array.isArray(entry.models) ? entry.models : []).map(text).filter(isCodexPlainModel))];
    out.push({ id, label: text(entry.label) || id, authIds: [...new Set(authIds)], models });
  }
  return out;
}

export interface ManagedSelection {
  providerId: string;
  authId: string;
  model: string;
}

export const EMPTY_MANAGED_SELECTION: ManagedSelection = { providerId: "", authId: "", model: "" };

// The selection as the node spec carries it, or null while it is incomplete
// or no longer offered by the snapshot it was made from.
export function managedReference(snapshot: DaemonSnapshot | null, sel: ManagedSelection): DaemonProviderReference | null {
  const choice = managedCodexChoices(snapshot).find((c) => c.id === sel.providerId);
  if (!snapshot || !choice || !choice.authIds.includes(sel.authId) || !choice.models.includes(sel.model)) return null;
  return { revision: snapshot.revision, provider_id: choice.id, auth_id: sel.authId, model: sel.model };
}

// A picker's search: every word must appear, any case.
export function searchChoices(values: readonly string[], query: string): string[] {
  const words = query.trim().toLowerCase().split(/\s+/).filter(Boolean);
  return values.filter((v) => words.every((w) => v.toLowerCase().includes(w)));
}
