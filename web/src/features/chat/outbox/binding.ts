import { profileFiles as pageProfileFiles } from "#/platform/profileFiles";
import { acceptOutboxEntries, type OutboxEntry } from "./entry";
import { outbox as pageOutbox, type Outbox } from "./outbox";
import { createSharedIdFile, defaultLocks, defaultRevisions, heldLockNames, type LockManagerLike, type RevisionStore } from "./sharedFile";

export const outboxLockName = (profileId: string) => "ravo-outbox:" + profileId;
export const outboxRevisionKey = (profileId: string) => "ravo_outbox_rev_v1:" + profileId;
// Held by the window that runs the send, for as long as it runs: a closed or
// crashed window releases it, which is what makes its entry orphaned.
export const sendLockName = (entryId: string) => "ravo-send:" + entryId;

type Files = Pick<typeof pageProfileFiles, "loadOutbox" | "saveOutbox">;

export interface OutboxBindingOptions {
  profileId: string;
  outbox?: Outbox;
  files?: Files;
  locks?: LockManagerLike | null;
  revisions?: RevisionStore | null;
  // Storage events of the other windows.
  listenStorage?: (listener: (key: string | null) => void) => () => void;
}

const windowStorageEvents = (listener: (key: string | null) => void) => {
  if (typeof window === "undefined") return () => {};
  const handler = (e: StorageEvent) => listener(e.key);
  window.addEventListener("storage", handler);
  return () => window.removeEventListener("storage", handler);
};

export interface OutboxBinding {
  // Pending entries no window is sending (marked failed by the caller's rule).
  orphanedPendingIds(): Promise<string[]>;
  flush(): Promise<boolean>;
  // Runs fn while this window holds the send lock of the entry.
  holdingSend<T>(entryId: string, fn: () => Promise<T>): Promise<T>;
  unbind(): void;
}

export async function bindOutbox(options: OutboxBindingOptions): Promise<OutboxBinding> {
  const box = options.outbox ?? pageOutbox;
  const files = options.files ?? pageProfileFiles;
  const locks = options.locks === undefined ? defaultLocks() : options.locks;
  const { profileId } = options;
  const shared = createSharedIdFile<OutboxEntry>({
    lockName: outboxLockName(profileId),
    revisionKey: outboxRevisionKey(profileId),
    idOf: (e) => e.id,
    read: () => files.loadOutbox(profileId),
    accept: acceptOutboxEntries,
    save: (items) => files.saveOutbox(items, profileId),
    locks,
    revisions: options.revisions === undefined ? defaultRevisions() : options.revisions,
  });
  let bound = true;
  const loaded = await files.loadOutbox(profileId);
  box.init(loaded, (entries) => {
    if (bound) void shared.noteChange(entries);
  });
  shared.adopt(box.all());
  const stop = (options.listenStorage ?? windowStorageEvents)((key) => {
    if (!bound || !shared.isRevisionKey(key)) return;
    void shared.mergeRemote(box.all(), (id) => box.isSendInFlight(id)).then((merged) => {
      if (bound) box.replace(merged);
    });
  });
  return {
    async orphanedPendingIds() {
      const held = await heldLockNames(locks);
      const elsewhere = new Set(box.all().filter((e) => held.has(sendLockName(e.id))).map((e) => e.id));
      return box.orphanedPendingIds(elsewhere);
    },
    flush: () => shared.flush(),
    holdingSend: (entryId, fn) => (locks ? locks.request(sendLockName(entryId), fn) : fn()),
    unbind() {
      bound = false;
      stop();
    },
  };
}
