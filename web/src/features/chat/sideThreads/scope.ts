// Which conversation point the drawer is about, and which answers may still
// change it: only the newest request of a lane within the current scope.
export interface SideThreadScope {
  profileId: string;
  serverUrl: string;
  networkId: string;
  alias: string;
  sourceThreadId: string;
  boundaryKind: string;
  turnId: string;
}

export const sideThreadScopeText = (s: SideThreadScope) =>
  [s.profileId, s.serverUrl, s.networkId, s.alias, s.sourceThreadId, s.boundaryKind, s.turnId].join("\u0000");

interface RowLike {
  thread_id?: unknown;
  turn_id?: unknown;
}

// The newest row carrying both ids marks the boundary; rows are oldest first.
export function conversationBoundary(rows: readonly RowLike[]): { sourceThreadId: string; boundary: { kind: "through"; turnId: string } } | null {
  for (let i = rows.length - 1; i >= 0; i--) {
    const r = rows[i];
    if (typeof r.thread_id === "string" && r.thread_id && typeof r.turn_id === "string" && r.turn_id)
      return { sourceThreadId: r.thread_id, boundary: { kind: "through", turnId: r.turn_id } };
  }
  return null;
}

export interface ScopeGate {
  setScope(scope: string): void;
  begin(lane: string): { scope: string; seq: number };
  current(ticket: { scope: string; seq: number }, lane: string): boolean;
  close(): void;
}

export function createSideThreadScopeGate(): ScopeGate {
  let scope: string | null = null;
  let seqs = new Map<string, number>();
  let counter = 0;
  return {
    setScope(next) {
      if (next !== scope) {
        scope = next;
        seqs = new Map();
      }
    },
    begin(lane) {
      const seq = ++counter;
      seqs.set(lane, seq);
      return { scope: scope ?? "", seq };
    },
    current(ticket, lane) {
      return scope !== null && ticket.scope === scope && seqs.get(lane) === ticket.seq;
    },
    close() {
      scope = null;
      seqs = new Map();
    },
  };
}

let pageCounter = 0;
export function createSideThreadRequestKey(kind: string, now: number = Date.now(), random: number = Math.random()): string {
  pageCounter += 1;
  return "app:" + kind + ":" + now.toString(36) + ":" + Math.floor(random * 2 ** 32).toString(36) + ":" + pageCounter.toString(36);
}
