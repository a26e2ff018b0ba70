// What quick creation hands to the host picker or the sign-in page and gets
// back on its return: the chosen host, the typed name and the typed working
// directory. The draft record may carry other keys (a session fork); they
// pass through untouched.
import type { QuickCreateDraft } from "#/features/shell/screenState";

export interface QuickCreateHandBack {
  daemonId: string;
  // null: the user typed no name, the suggestion still applies.
  name: string | null;
  workdir: string;
}

// Far above any valid name or path; a bigger value is not the user's typing.
const MAX_FIELD = 4096;

const field = (v: unknown): string | null => (typeof v === "string" && v.length <= MAX_FIELD ? v : null);

export function readHandBack(draft: QuickCreateDraft | undefined): QuickCreateHandBack {
  return {
    daemonId: field(draft?.daemon_node_id)?.trim() ?? "",
    name: field(draft?.name),
    workdir: field(draft?.workdir) ?? "",
  };
}

export function handBackDraft(base: QuickCreateDraft | undefined, state: QuickCreateHandBack): QuickCreateDraft {
  const next: Record<string, unknown> = { ...base };
  delete next.name;
  delete next.workdir;
  delete next.daemon_node_id;
  if (state.daemonId) next.daemon_node_id = state.daemonId;
  if (state.name !== null) next.name = state.name;
  if (state.workdir) next.workdir = state.workdir;
  return next;
}

// The typed fields count only while the host they were typed for is still
// listed; a draft that named no host brings them back as they are.
export function handBackToApply(handBack: QuickCreateHandBack, listedIds: readonly string[]): { name: string | null; workdir: string } | null {
  if (handBack.name === null && !handBack.workdir) return null;
  if (handBack.daemonId && !listedIds.includes(handBack.daemonId)) return null;
  return { name: handBack.name, workdir: handBack.workdir };
}

// The open creation screen's current draft, read when the session sends the
// user to sign in again, so that the sign-in can hand it back.
let liveDraft: (() => QuickCreateDraft) | null = null;

export function registerLiveQuickCreateDraft(read: () => QuickCreateDraft): () => void {
  liveDraft = read;
  return () => {
    if (liveDraft === read) liveDraft = null;
  };
}

export const currentQuickCreateDraft = (): QuickCreateDraft | null => (liveDraft ? liveDraft() : null);
