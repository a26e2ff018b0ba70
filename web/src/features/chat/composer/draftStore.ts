import { DRAFT_SAVE_DEBOUNCE_MS, DRAFTS_STORAGE_KEY, parseDrafts, serializeDrafts, withDraft, type Drafts } from "./drafts";

// Where the drafts live: local storage in every window of this shell; the
// seam keeps a file form possible where there is none.
export interface FileStore {
  read(): Promise<string | null>;
  write(text: string): Promise<void>;
}

export function localStorageFileStore(storage: Pick<Storage, "getItem" | "setItem"> | null = safeLocalStorage()): FileStore {
  return {
    read: async () => storage?.getItem(DRAFTS_STORAGE_KEY) ?? null,
    write: async (text) => {
      if (!storage) throw new Error("no storage");
      storage.setItem(DRAFTS_STORAGE_KEY, text);
    },
  };
}

function safeLocalStorage(): Storage | null {
  try {
    return typeof localStorage === "undefined" ? null : localStorage;
  } catch {
    return null;
  }
}

export interface DraftTimers {
  setTimeout(fn: () => void, ms: number): unknown;
  clearTimeout(handle: unknown): void;
}

const realTimers: DraftTimers = {
  setTimeout: (fn, ms) => setTimeout(fn, ms),
  clearTimeout: (h) => clearTimeout(h as ReturnType<typeof setTimeout>),
};

// Drafts in memory, saved 300 ms after the last keystroke. A failed write
// keeps the changes for the next one. Each change merges into a fresh read,
// so another window's drafts are not written over.
export function createDraftStore(store: FileStore = localStorageFileStore(), timers: DraftTimers = realTimers, now: () => number = Date.now) {
  let drafts: Drafts = {};
  const changes = new Map<string, { text: string; at: number }>();
  let timer: unknown = null;
  const listeners = new Set<() => void>();

  let writing: Promise<boolean> | null = null;

  // One write at a time; a flush during a write waits for it, then writes
  // what is left.
  async function flush(): Promise<boolean> {
    while (writing) await writing;
    writing = writeChanges().finally(() => {
      writing = null;
    });
    return writing;
  }

  async function writeChanges(): Promise<boolean> {
    if (timer !== null) {
      timers.clearTimeout(timer);
      timer = null;
    }
    if (!changes.size) return true;
    const batch = new Map(changes);
    changes.clear();
    try {
      let base = parseDrafts(await store.read());
      for (const [key, c] of batch) base = withDraft(base, key, c.text, c.at);
      await store.write(serializeDrafts(base));
      drafts = base;
      for (const [key, c] of changes) drafts = withDraft(drafts, key, c.text, c.at);
      return true;
    } catch {
      for (const [key, c] of batch) if (!changes.has(key)) changes.set(key, c);
      return false;
    }
  }

  return {
    async load(): Promise<void> {
      try {
        drafts = parseDrafts(await store.read());
      } catch {
        drafts = {};
      }
      for (const [key, c] of changes) drafts = withDraft(drafts, key, c.text, c.at);
      for (const l of listeners) l();
    },
    text: (key: string): string => drafts[key]?.t ?? "",
    all: (): Drafts => ({ ...drafts }),
    set(key: string, text: string): void {
      const at = now();
      changes.set(key, { text, at });
      drafts = withDraft(drafts, key, text, at);
      if (timer !== null) timers.clearTimeout(timer);
      timer = timers.setTimeout(() => {
        timer = null;
        void flush();
      }, DRAFT_SAVE_DEBOUNCE_MS);
    },
    flush,
    // Another window changed the drafts.
    isStorageKey: (key: string | null) => key === null || key === DRAFTS_STORAGE_KEY,
    subscribe(listener: () => void): () => void {
      listeners.add(listener);
      return () => listeners.delete(listener);
    },
  };
}

export type DraftStore = ReturnType<typeof createDraftStore>;
