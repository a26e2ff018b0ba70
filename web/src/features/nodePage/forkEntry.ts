// The session fork: which sessions can be forked from the node page, and
// the entry that the node creation dialog registers to take the request.
import type { HubSession } from "#/hub/nodes/cache";

const text = (v: unknown): string => (typeof v === "string" ? v.trim() : "");

export interface SessionForkSource {
  alias: string;
  nodeId: string;
  networkId: string;
  sessionId: string;
}

// Only OpenCode sessions fork: a second-generation node, or a runtime or
// agent that names it.
export function forkableSession(session: HubSession | null): boolean {
  if (!session || !text(session.session_id)) return false;
  if (text(session.opencode_generation).toLowerCase() === "v2") return true;
  return /opencode/i.test(text(session.runtime)) || /opencode/i.test(text(session.agent));
}

type Opener = (source: SessionForkSource) => void;
let opener: Opener | null = null;
const listeners = new Set<() => void>();

export function registerSessionForkOpener(open: Opener): () => void {
  opener = open;
  listeners.forEach((l) => l());
  return () => {
    if (opener !== open) return;
    opener = null;
    listeners.forEach((l) => l());
  };
}

export const sessionForkOpener = (): Opener | null => opener;
export function onSessionForkOpener(listener: () => void): () => void {
  listeners.add(listener);
  return () => listeners.delete(listener);
}

// The creation screen's draft carries the fork source, so the dialog opens
// on the source node, network and session it was asked for.
const FORK_DRAFT_KEY = "fork";

export const forkDraft = (source: SessionForkSource): Readonly<Record<string, unknown>> => ({ [FORK_DRAFT_KEY]: { ...source } });

// The fork source a creation draft names, or null when it names none or a
// part of it is missing.
export function forkSourceOfDraft(draft: Readonly<Record<string, unknown>> | undefined): SessionForkSource | null {
  const raw = draft?.[FORK_DRAFT_KEY];
  if (!raw || typeof raw !== "object") return null;
  const r = raw as Record<string, unknown>;
  const source = { alias: text(r.alias), nodeId: text(r.nodeId), networkId: text(r.networkId), sessionId: text(r.sessionId) };
  return source.nodeId && source.networkId && source.sessionId ? source : null;
}
