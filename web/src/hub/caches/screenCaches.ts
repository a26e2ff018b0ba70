import { profileFiles as pageProfileFiles } from "#/platform/profileFiles";
import { fingerprint } from "./fnv";
import { runClearMemoryCacheHooks } from "./hooks";

export const HISTORY_CONVERSATIONS = 20;
export const HISTORY_MESSAGES = 30;
const HISTORY_WRITE_DELAY_MS = 2000;
const ORG_MEMORY = 2;
const SMALL_MEMORY = 2;

export interface BoardSnapshot {
  networkId: string;
  items: unknown[];
  projects: unknown[] | null;
  twoRoles: boolean | null;
  capabilities: string[];
}

export interface HistoryFile {
  v: 1;
  conversations: Array<{ key: string; messages: Record<string, unknown>[] }>;
}

export interface OrgEntry {
  v: 1;
  networkId: string;
  savedAt: number;
  data: unknown;
}

type Files = Pick<
  typeof pageProfileFiles,
  "saveBoardCache" | "loadBoardCache" | "saveChatHistoryCache" | "loadChatHistoryCache" | "saveOrgCache" | "loadOrgCache"
>;

export function boardSnapshotFor(file: unknown, networkId: string): BoardSnapshot | null {
  const f = file as Record<string, unknown> | null;
  if (!f || typeof f !== "object" || f.v !== 1 || f.networkId !== networkId || !Array.isArray(f.items)) return null;
  return {
    networkId,
    items: f.items,
    projects: Array.isArray(f.projects) ? f.projects : null,
    twoRoles: typeof f.twoRoles === "boolean" ? f.twoRoles : null,
    capabilities: Array.isArray(f.capabilities) ? f.capabilities.filter((c): c is string => typeof c === "string") : [],
  };
}

// The marks the chat model puts on rows that exist only on this device (from
// the outbox, being sent, failed, with images to resend, restored without
// their image): such rows never go into the Hub history cache.
const LOCAL_MARKS = ["_localId", "_pending", "_failed", "_imgs", "_restoredNoImage"];

export function persistableMessages(messages: Record<string, unknown>[], limit = HISTORY_MESSAGES): Record<string, unknown>[] {
  const out: Record<string, unknown>[] = [];
  for (const m of messages) {
    if (out.length >= limit) break;
    if (LOCAL_MARKS.some((k) => m[k])) continue;
    if (!m.task_id && !m.message_id) continue;
    out.push(m);
  }
  return out;
}

export function historyFile(value: unknown): HistoryFile {
  const v = value as Record<string, unknown> | null;
  if (!v || typeof v !== "object" || v.v !== 1 || !Array.isArray(v.conversations)) return { v: 1, conversations: [] };
  return {
    v: 1,
    conversations: (v.conversations as unknown[]).filter(
      (c): c is HistoryFile["conversations"][number] =>
        !!c && typeof (c as { key?: unknown }).key === "string" && Array.isArray((c as { messages?: unknown }).messages),
    ),
  };
}

export function historyWith(file: HistoryFile, key: string, messages: Record<string, unknown>[], limit = HISTORY_CONVERSATIONS): HistoryFile {
  const kept = persistableMessages(messages);
  const others = file.conversations.filter((c) => c.key !== key);
  const conversations = kept.length ? [{ key, messages: kept }, ...others] : others;
  return { v: 1, conversations: conversations.slice(0, limit) };
}

export function historyFor(file: HistoryFile, key: string): Record<string, unknown>[] | null {
  const found = file.conversations.find((c) => c.key === key);
  return found && found.messages.length ? found.messages : null;
}

// The stale-while-revalidate caches of one page: memory first, the
// account's profile files behind it.
export class ScreenCaches {
  private readonly boardPrints = new Map<string, string>();
  private readonly histories = new Map<string, Promise<HistoryFile>>();
  private readonly historyTimers = new Map<string, ReturnType<typeof setTimeout>>();
  private readonly latestHistory = new Map<string, HistoryFile>();
  private orgs: Array<{ key: string; entry: OrgEntry }> = [];
  private readonly small = { orgStatus: new Map<string, unknown>(), schedules: new Map<string, unknown>(), external: new Map<string, unknown>() };

  constructor(
    private readonly files: Files = pageProfileFiles,
    private readonly now: () => number = Date.now,
  ) {}

  async rememberBoard(profileId: string, snapshot: BoardSnapshot): Promise<void> {
    const file = { v: 1, ...snapshot };
    const print = fingerprint(JSON.stringify(file));
    if (this.boardPrints.get(profileId) === print) return;
    this.boardPrints.set(profileId, print);
    try {
      await this.files.saveBoardCache(file, profileId);
    } catch {
      // A lost cache only costs a slower first paint.
    }
  }

  async recallBoard(profileId: string, networkId: string): Promise<BoardSnapshot | null> {
    try {
      return boardSnapshotFor(await this.files.loadBoardCache(profileId), networkId);
    } catch {
      return null;
    }
  }

  private history(profileId: string): Promise<HistoryFile> {
    let loaded = this.histories.get(profileId);
    if (!loaded) {
      loaded = Promise.resolve(this.files.loadChatHistoryCache(profileId)).then(historyFile, () => historyFile(null));
      this.histories.set(profileId, loaded);
    }
    return loaded;
  }

  async rememberConversation(profileId: string, key: string, messages: Record<string, unknown>[]): Promise<void> {
    const next = historyWith(this.latestHistory.get(profileId) ?? (await this.history(profileId)), key, messages);
    this.latestHistory.set(profileId, next);
    this.histories.set(profileId, Promise.resolve(next));
    const old = this.historyTimers.get(profileId);
    if (old) clearTimeout(old);
    this.historyTimers.set(
      profileId,
      setTimeout(() => {
        this.historyTimers.delete(profileId);
        void Promise.resolve(this.files.saveChatHistoryCache(this.latestHistory.get(profileId), profileId)).catch(() => {});
      }, HISTORY_WRITE_DELAY_MS),
    );
  }

  async recallConversation(profileId: string, key: string): Promise<Record<string, unknown>[] | null> {
    return historyFor(this.latestHistory.get(profileId) ?? (await this.history(profileId)), key);
  }

  private keepOrg(key: string, entry: OrgEntry): void {
    this.orgs = [{ key, entry }, ...this.orgs.filter((o) => o.key !== key)].slice(0, ORG_MEMORY);
  }

  async rememberOrg(profileId: string, networkId: string, data: unknown): Promise<void> {
    const entry: OrgEntry = { v: 1, networkId, savedAt: this.now(), data };
    this.keepOrg(`${profileId}\u0000${networkId}`, entry);
    try {
      await this.files.saveOrgCache(entry, profileId);
    } catch {
      // As for the board.
    }
  }

  peekOrg(profileId: string, networkId: string): OrgEntry | null {
    return this.orgs.find((o) => o.key === `${profileId}\u0000${networkId}`)?.entry ?? null;
  }

  async recallOrg(profileId: string, networkId: string): Promise<OrgEntry | null> {
    const memory = this.peekOrg(profileId, networkId);
    if (memory) return memory;
    try {
      const file = (await this.files.loadOrgCache(profileId)) as Partial<OrgEntry> | null;
      if (!file || file.v !== 1 || file.networkId !== networkId || file.data === undefined || file.data === null) return null;
      this.keepOrg(`${profileId}\u0000${networkId}`, file as OrgEntry);
      return file as OrgEntry;
    } catch {
      return null;
    }
  }

  private remember(map: Map<string, unknown>, key: string, value: unknown): void {
    map.delete(key);
    map.set(key, value);
    while (map.size > SMALL_MEMORY) map.delete(map.keys().next().value as string);
  }

  private peek<T>(map: Map<string, unknown>, key: string): T | undefined {
    if (!map.has(key)) return undefined;
    const value = map.get(key);
    this.remember(map, key, value);
    return value as T;
  }

  rememberOrgStatus = (key: string, value: unknown) => this.remember(this.small.orgStatus, key, value);
  peekOrgStatus = <T>(key: string) => this.peek<T>(this.small.orgStatus, key);
  rememberSchedules = (key: string, value: unknown) => this.remember(this.small.schedules, key, value);
  peekSchedules = <T>(key: string) => this.peek<T>(this.small.schedules, key);
  rememberExternalSchedules = (key: string, value: unknown) => this.remember(this.small.external, key, value);
  peekExternalSchedules = <T>(key: string) => this.peek<T>(this.small.external, key);

  trimSwrMemoryCaches(): void {
    this.orgs = [];
    for (const map of Object.values(this.small)) map.clear();
    for (const profileId of [...this.histories.keys()]) {
      if (!this.historyTimers.has(profileId)) {
        this.histories.delete(profileId);
        this.latestHistory.delete(profileId);
      }
    }
  }

  clearSwrMemoryCaches(): void {
    runClearMemoryCacheHooks();
    this.trimSwrMemoryCaches();
    this.boardPrints.clear();
  }
}

export const screenCaches = new ScreenCaches();
