// A per-profile file of id-keyed items that several windows of the profile
// change at the same time (the outbox, the forward operations). Each window
// turns its changes into operations on single ids and applies them to a
// fresh read of the file under a cross-window lock, so no window writes over
// another window's items; then it bumps a local-storage revision that the
// other windows hear as a storage event and re-read. Writes from one window
// never overtake each other: one is in flight, later changes wait as
// operations and go out together in the next.

export interface LockManagerLike {
  request<T>(name: string, callback: () => Promise<T>): Promise<T>;
  query?(): Promise<{ held?: Array<{ name?: string }>; pending?: Array<{ name?: string }> }>;
}

export interface RevisionStore {
  getItem(key: string): string | null;
  setItem(key: string, value: string): void;
}

export interface SharedFileOptions<T> {
  lockName: string;
  revisionKey: string;
  idOf: (item: T) => string;
  read: () => Promise<unknown>;
  accept: (raw: unknown) => T[];
  save: (items: T[]) => Promise<void>;
  // null: no shared locks in this engine; each window then writes its own
  // whole list, as a single window would.
  locks: LockManagerLike | null;
  revisions: RevisionStore | null;
  now?: () => number;
}

type Op<T> = { kind: "upsert"; item: T } | { kind: "remove"; id: string };

export function defaultLocks(): LockManagerLike | null {
  const nav = typeof navigator === "undefined" ? undefined : (navigator as Navigator & { locks?: LockManagerLike });
  return nav?.locks && typeof nav.locks.request === "function" ? nav.locks : null;
}

export function defaultRevisions(): RevisionStore | null {
  try {
    return typeof localStorage === "undefined" ? null : localStorage;
  } catch {
    return null;
  }
}

export function createSharedIdFile<T>(options: SharedFileOptions<T>) {
  const { idOf, locks } = options;
  let known = new Map<string, string>();
  let current: T[] = [];
  const pending = new Map<string, Op<T>>();
  let writing: Promise<boolean> | null = null;

  function applyOps(base: T[], ops: Iterable<Op<T>>): T[] {
    let out = [...base];
    for (const op of ops) {
      if (op.kind === "remove") out = out.filter((i) => idOf(i) !== op.id);
      else {
        const id = idOf(op.item);
        const at = out.findIndex((i) => idOf(i) === id);
        if (at < 0) out.push(op.item);
        else out[at] = op.item;
      }
    }
    return out;
  }

  async function writeOnce(): Promise<boolean> {
    const ops = new Map(pending);
    pending.clear();
    try {
      if (locks) {
        await locks.request(options.lockName, async () => {
          // A read that fails must not become an empty base: writing this
          // window's items alone would drop the other windows' ones.
          const base = options.accept(await options.read());
          await options.save(applyOps(base, ops.values()));
        });
      } else {
        await options.save([...current]);
      }
    } catch {
      // Put the operations back unless a newer change of the same id came.
      for (const [id, op] of ops) if (!pending.has(id)) pending.set(id, op);
      return false;
    }
    try {
      options.revisions?.setItem(options.revisionKey, String((options.now ?? Date.now)()) + ":" + Math.random().toString(36).slice(2, 8));
    } catch {
      // Other windows then pick the change up at their next own read.
    }
    return true;
  }

  async function drain(): Promise<boolean> {
    let ok = true;
    while (pending.size > 0) {
      ok = await writeOnce();
      if (!ok) break;
    }
    return ok;
  }

  function flush(): Promise<boolean> {
    // A failed write stays failed until the next change or flush asks again.
    if (writing) return writing.then((ok) => (ok && pending.size > 0 ? flush() : ok));
    writing = drain().then((ok) => {
      writing = null;
      return ok;
    });
    return writing;
  }

  return {
    // The window's whole list after one of its own changes.
    noteChange(items: T[]): Promise<boolean> {
      const next = new Map(items.map((i) => [idOf(i), JSON.stringify(i)]));
      for (const item of items) {
        const id = idOf(item);
        if (known.get(id) !== next.get(id)) pending.set(id, { kind: "upsert", item });
      }
      for (const id of known.keys()) if (!next.has(id)) pending.set(id, { kind: "remove", id });
      known = next;
      current = [...items];
      return pending.size > 0 ? flush() : Promise.resolve(true);
    },
    // The list at load: what the window starts from, without writing it.
    adopt(items: T[]): void {
      known = new Map(items.map((i) => [idOf(i), JSON.stringify(i)]));
      current = [...items];
    },
    // Another window wrote the file: its items, except those this window is
    // still changing (operations not yet written) or keeps as its own (a
    // send it is running).
    async mergeRemote(local: T[], keepOwn: (id: string) => boolean): Promise<T[]> {
      let fileItems: T[];
      try {
        fileItems = options.accept(await options.read());
      } catch {
        return local;
      }
      const localById = new Map(local.map((i) => [idOf(i), i]));
      const own = (id: string) => keepOwn(id) || pending.has(id);
      const merged: T[] = [];
      const seen = new Set<string>();
      for (const item of fileItems) {
        const id = idOf(item);
        seen.add(id);
        if (!own(id)) merged.push(item);
        else if (localById.has(id)) merged.push(localById.get(id) as T);
      }
      for (const item of local) {
        const id = idOf(item);
        if (!seen.has(id) && own(id) && pending.get(id)?.kind !== "remove") merged.push(item);
      }
      known = new Map(merged.filter((i) => !pending.has(idOf(i))).map((i) => [idOf(i), JSON.stringify(i)]));
      for (const [id, op] of pending) if (op.kind === "upsert") known.set(id, JSON.stringify(op.item));
      current = merged;
      return merged;
    },
    flush,
    hasPendingWrites: () => pending.size > 0 || writing !== null,
    isRevisionKey: (key: string | null) => key === null || key === options.revisionKey,
  };
}

export type SharedIdFile<T> = ReturnType<typeof createSharedIdFile<T>>;

// Names of the locks some window holds or has asked for now (for "is this
// send running somewhere?"): a window that has asked is about to run it.
// Empty where locks cannot be queried.
export async function heldLockNames(locks: LockManagerLike | null): Promise<Set<string>> {
  if (!locks?.query) return new Set();
  try {
    const snapshot = await locks.query();
    return new Set([...(snapshot.held ?? []), ...(snapshot.pending ?? [])].map((l) => l.name ?? "").filter(Boolean));
  } catch {
    return new Set();
  }
}
