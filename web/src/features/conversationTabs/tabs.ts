// The tabs above the conversation list: which agents and people each keeps,
// and the unread tab's count.
export type ConversationTab = "all" | "unread" | "working" | "local";
export const CONVERSATION_TAB_KEY = "agent_list_tab_v1";

export const parseConversationTab = (stored: unknown): ConversationTab =>
  stored === "unread" || stored === "working" || stored === "local" ? stored : "all";

export const visibleConversationTabs = (hasLocal: boolean): ConversationTab[] => (hasLocal ? ["all", "unread", "working", "local"] : ["all", "unread", "working"]);

export function isWorkingStatus(status: unknown, busy?: boolean): boolean {
  if (busy) return true;
  const s = typeof status === "string" ? status.trim().toLowerCase() : "";
  return s === "working" || s === "running";
}

export interface TabAgentRow {
  alias: string;
  status?: string;
  busy?: boolean;
}

export interface UnreadLedger {
  unread(alias: string): number;
  manual(alias: string): boolean;
}

export function applyConversationTab<R extends TabAgentRow>(rows: readonly R[], tab: ConversationTab, ledger: UnreadLedger, openAlias: string | null | undefined, isLocal: (row: R) => boolean): R[] {
  switch (tab) {
    case "working":
      return rows.filter((r) => isWorkingStatus(r.status, r.busy));
    case "local":
      return rows.filter(isLocal);
    case "unread":
      return rows.filter((r) => r.alias === openAlias || ledger.unread(r.alias) > 0 || ledger.manual(r.alias));
    default:
      return [...rows];
  }
}

export interface TabPersonRow {
  userId: string;
  unread: number;
}

export function applyConversationTabToPeople<P extends TabPersonRow>(people: readonly P[], tab: ConversationTab, openUser: string | null | undefined): P[] {
  if (tab === "working" || tab === "local") return [];
  if (tab === "unread") return people.filter((p) => p.unread > 0 || p.userId === openUser);
  return [...people];
}

export function unreadConversationCount(aliases: readonly string[], ledger: UnreadLedger, people: readonly TabPersonRow[]): number {
  const agents = new Set(aliases.filter((a) => ledger.unread(a) > 0 || ledger.manual(a))).size;
  return agents + people.filter((p) => p.unread > 0).length;
}

export const formatTabCount = (n: number): string => (n <= 0 ? "" : n > 99 ? "99+" : String(n));
