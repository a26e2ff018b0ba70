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
  // A send of the entry runs in some window, as of the last look at the
  // send locks (this window's own sends included).
  runningAnywhere(entryId: string): boolean;
  // Looks at the send locks again (before a load round compares rows).
  refreshRunning(): Promise<void>;
  // The orphan rule queued by the latest change has run.
  settled(): Promise<void>;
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
  let running = new Set<string>();

  async function lookAtSendLocks(): Promise<Set<string>> {
    const held = await heldLockNames(locks);
    running = new Set(box.all().filter((e) => held.has(sendLockName(e.id))).map((e) => e.id));
    return running;
  }

  // Pending entries whose send died with an earlier page become failed. With
  // shared locks a candidate is checked against a fresh read of the file made
  // after looking at the locks: a window releases an entry's send lock only
  // once its removal is written, so a send that just finished elsewhere is
  // gone from that read instead of being failed (and written back) here.
  async function failOrphans(): Promise<void> {
    const elsewhere = await lookAtSendLocks();
    if (!bound || box.orphanedPendingIds(elsewhere).length === 0) return;
    if (locks) {
      const merged = await shared.mergeRemote(box.all(), (id) => box.isSendInFlight(id));
      if (!bound) return;
      box.replace(merged);
    }
    for (const id of box.orphanedPendingIds(elsewhere)) box.markFailed(id);
  }

  let checking: Promise<void> | null = null;
  let checkAgain = false;
  function scheduleOrphanCheck(): void {
    if (checking) {
      checkAgain = true;
      return;
    }
    // After the current task: a send started right after its entry was added
    // is in flight by then.
    checking = Promise.resolve()
      .then(async () => {
        do {
          checkAgain = false;
          await failOrphans().catch(() => {});
        } while (checkAgain && bound);
      })
      .finally(() => {
        checking = null;
      });
  }

  const loaded = await files.loadOutbox(profileId);
  box.init(loaded, (entries) => {
    if (!bound) return;
    void shared.noteChange(entries);
    scheduleOrphanCheck();
  });
  shared.adopt(box.all());
  const stop = (options.listenStorage ?? windowStorageEvents)((key) => {
    if (!bound || !shared.isRevisionKey(key)) return;
    void shared.mergeRemote(box.all(), (id) => box.isSendInFlight(id)).then((merged) => {
      if (!bound) return;
      box.replace(merged);
      scheduleOrphanCheck();
    });
  });
  return {
    async orphanedPendingIds() {
      return box.orphanedPendingIds(await lookAtSendLocks());
    },
    runningAnywhere: (entryId) => box.isSendInFlight(entryId) || running.has(entryId),
    refreshRunning: async () => {
      await lookAtSendLocks();
    },
    settled: async () => {
      while (checking) await checking;
    },
    flush: () => shared.flush(),
    holdingSend: (entryId, fn) =>
      locks
        ? locks.request(sendLockName(entryId), async () => {
            try {
              return await fn();
            } finally {
              // The lock goes only once the send's outcome is in the file.
              await shared.flush();
            }
          })
        : fn(),
    unbind() {
      bound = false;
      stop();
    },
  };
}
