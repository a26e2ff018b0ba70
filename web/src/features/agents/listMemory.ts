// What the agents list keeps per query scope (account and network) while the
// window lives: the last rows, the search and the scroll offset. The key is
// the local-node scope text, which carries a digest of the token, never the
// token.
import { mergeSession, type HubSession } from "#/hub/nodes/cache";

export interface ScopeMemory {
  sessions: HubSession[];
  search: string;
  scroll: number;
  // The rows came from a poll, not from the file on disk.
  polled: boolean;
  // "Show all" of the registered nodes, per query.
  registeredShownFor: Set<string>;
}

const memory = new Map<string, ScopeMemory>();
const MAX_SCOPES = 16;

export function scopeMemory(scope: string): ScopeMemory {
  let m = memory.get(scope);
  if (!m) {
    m = { sessions: [], search: "", scroll: 0, polled: false, registeredShownFor: new Set() };
    memory.set(scope, m);
    while (memory.size > MAX_SCOPES) memory.delete(memory.keys().next().value as string);
  }
  return m;
}

export const forgetScopeMemory = (): void => memory.clear();

export function rememberSessions(scope: string, sessions: HubSession[], polled: boolean): void {
  const m = scopeMemory(scope);
  m.sessions = sessions;
  if (polled) m.polled = true;
}

export const rememberSearch = (scope: string, search: string): void => {
  scopeMemory(scope).search = search;
};

export const rememberScroll = (scope: string, scroll: number): void => {
  scopeMemory(scope).scroll = scroll;
};

// A newer poll's rows over the shown ones: a field such as a runtime quota
// that the newer row leaves out stays.
export function mergeSessions(previous: readonly HubSession[], next: readonly HubSession[]): HubSession[] {
  const byAlias = new Map(previous.map((s) => [typeof s.alias === "string" ? s.alias : "", s]));
  return next.map((s) => mergeSession(byAlias.get(typeof s.alias === "string" ? s.alias : ""), s));
}

// The on-disk cache stands in only while the scope has no rows of its own,
// and never over a poll.
export function acceptCachedSessions(m: ScopeMemory, cached: unknown): boolean {
  if (m.polled || m.sessions.length > 0 || !Array.isArray(cached) || cached.length === 0) return false;
  m.sessions = cached.filter((s): s is HubSession => !!s && typeof s === "object" && !Array.isArray(s));
  return m.sessions.length > 0;
}

// Each pass remembers the scope it started in; its answer lands only while
// that scope is still the list's.
export class ScopeGate {
  private current = "";
  enter(scope: string): void {
    this.current = scope;
  }
  ticket(): string {
    return this.current;
  }
  holds(ticket: string): boolean {
    return ticket !== "" && ticket === this.current;
  }
}
