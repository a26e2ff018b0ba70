import { defaultNative, type NativeAccess } from "./native";

// The per-profile JSON files the native registry keeps under each profile's
// data directory. Each row: where it lives, and how a load reads what it finds.
interface FileKind<T> {
  path: string;
  empty: () => T;
  accept: (value: unknown) => T;
  // The one file whose loss the caller must hear about.
  saveFailuresReachCaller?: boolean;
}

const isObject = (v: unknown): v is Record<string, unknown> => typeof v === "object" && v !== null && !Array.isArray(v);
const arrayOr = <T>(v: unknown, empty: T): T | unknown[] => (Array.isArray(v) ? v : empty);

export interface DetachedChatWindow {
  alias: string;
  context: unknown;
}

export const profileFileKinds = {
  detachedChatWindows: {
    path: "windows.json",
    empty: (): DetachedChatWindow[] => [],
    accept: (v: unknown) =>
      Array.isArray(v)
        ? (v.filter((e) => isObject(e) && typeof e.alias === "string" && e.alias.trim() !== "") as DetachedChatWindow[])
        : [],
  } satisfies FileKind<DetachedChatWindow[]>,
  outbox: { path: "outbox.json", empty: (): unknown[] => [], accept: (v: unknown) => arrayOr(v, []) as unknown[] },
  forwardOperations: {
    path: "forward-operations.json",
    empty: (): unknown[] => [],
    accept: (v: unknown) => arrayOr(v, []) as unknown[],
    saveFailuresReachCaller: true,
  },
  localAvatars: {
    path: "preferences/avatars.json",
    empty: (): Record<string, string> => ({}),
    accept: (v: unknown) => (isObject(v) ? (v as Record<string, string>) : {}),
  },
  sessionsCache: {
    path: "cache/sessions.json",
    empty: (): unknown[] | null => null,
    accept: (v: unknown) => (Array.isArray(v) ? v : null),
  },
  boardCache: { path: "cache/requirements.json", empty: (): unknown => null, accept: (v: unknown) => v },
  chatHistoryCache: { path: "cache/chat-history.json", empty: (): unknown => null, accept: (v: unknown) => v },
  orgCache: { path: "cache/agent-org.json", empty: (): unknown => null, accept: (v: unknown) => v },
} as const;

type Kinds = typeof profileFileKinds;
type ValueOf<K extends keyof Kinds> = ReturnType<Kinds[K]["empty"]> | ReturnType<Kinds[K]["accept"]>;

export function createProfileFiles(native: NativeAccess = defaultNative) {
  async function save<K extends keyof Kinds>(kind: K, value: unknown, profileId: string | undefined): Promise<void> {
    const row: FileKind<unknown> = profileFileKinds[kind];
    if (!profileId || !native.inShell()) return;
    try {
      await native.invoke("write_desktop_profile_file", {
        profileId,
        relativePath: row.path,
        contents: JSON.stringify(value),
      });
    } catch (error) {
      if (row.saveFailuresReachCaller) throw error;
    }
  }

  async function load<K extends keyof Kinds>(kind: K, profileId: string | undefined): Promise<ValueOf<K>> {
    const row: FileKind<unknown> = profileFileKinds[kind];
    if (!profileId || !native.inShell()) return row.empty() as ValueOf<K>;
    try {
      const text = await native.invoke<string | null>("read_desktop_profile_file", {
        profileId,
        relativePath: row.path,
      });
      if (text === null || text === undefined) return row.empty() as ValueOf<K>;
      return row.accept(JSON.parse(text)) as ValueOf<K>;
    } catch {
      return row.empty() as ValueOf<K>;
    }
  }

  return {
    save,
    load,
    saveDetachedChatWindows: (v: DetachedChatWindow[], id?: string) => save("detachedChatWindows", v, id),
    loadDetachedChatWindows: (id?: string) => load("detachedChatWindows", id),
    saveOutbox: (v: unknown[], id?: string) => save("outbox", v, id),
    loadOutbox: (id?: string) => load("outbox", id),
    saveForwardOperations: (v: unknown[], id?: string) => save("forwardOperations", v, id),
    loadForwardOperations: (id?: string) => load("forwardOperations", id),
    saveLocalAvatars: (v: Record<string, string>, id?: string) => save("localAvatars", v, id),
    loadLocalAvatars: (id?: string) => load("localAvatars", id),
    saveSessionsCache: (v: unknown[], id?: string) => save("sessionsCache", v, id),
    loadSessionsCache: (id?: string) => load("sessionsCache", id),
    saveBoardCache: (v: unknown, id?: string) => save("boardCache", v, id),
    loadBoardCache: (id?: string) => load("boardCache", id),
    saveChatHistoryCache: (v: unknown, id?: string) => save("chatHistoryCache", v, id),
    loadChatHistoryCache: (id?: string) => load("chatHistoryCache", id),
    saveOrgCache: (v: unknown, id?: string) => save("orgCache", v, id),
    loadOrgCache: (id?: string) => load("orgCache", id),
  };
}

export const profileFiles = createProfileFiles();
