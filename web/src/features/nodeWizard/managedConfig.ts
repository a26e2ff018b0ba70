// The daemon-managed Codex configurations a new node can start with: the
// daemon's own enabled providers whose Codex runtime holds a stored API key,
// the key configurations of each with their models. ChatGPT logins are not
// offered: they are not copied to a new node.
import type { ManagedSnapshot } from "#/features/daemon/providerSnapshot";
import type { DaemonProviderReference } from "./codexBinding";
import { isCodexPlainModel } from "./hubProviders";

const CODEX_RUNTIME = "codex-tui";

export interface ManagedAuth {
  id: string;
  models: string[];
}

export interface ManagedChoice {
  id: string;
  label: string;
  auths: ManagedAuth[];
}

export function managedCodexChoices(snapshot: ManagedSnapshot | null): ManagedChoice[] {
  if (!snapshot) return [];
  const out: ManagedChoice[] = [];
  for (const p of snapshot.providers) {
    if (!p.enabled) continue;
    const runtime = p.runtimes.find((r) => r.runtime === CODEX_RUNTIME);
    const auths = (runtime?.credentials ?? [])
      .filter((c) => c.kind === "api_key" && c.present)
      // A key configuration lists its own models; one bound from the Hub uses the provider's.
      .map((c) => ({ id: c.id, models: [...new Set((c.models.length ? c.models : p.models).filter(isCodexPlainModel))] }));
    if (auths.length) out.push({ id: p.id, label: p.label, auths });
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
export function managedReference(snapshot: ManagedSnapshot | null, sel: ManagedSelection): DaemonProviderReference | null {
  const auth = managedCodexChoices(snapshot)
    .find((c) => c.id === sel.providerId)
    ?.auths.find((a) => a.id === sel.authId);
  if (!snapshot || !auth || !auth.models.includes(sel.model)) return null;
  return { revision: snapshot.revision, provider_id: sel.providerId, auth_id: sel.authId, model: sel.model };
}

// A picker's search: every word must appear, any case.
export function searchChoices(values: readonly string[], query: string): string[] {
  const words = query.trim().toLowerCase().split(/\s+/).filter(Boolean);
  return values.filter((v) => words.every((w) => v.toLowerCase().includes(w)));
}
