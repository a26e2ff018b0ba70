import { profileFiles as pageProfileFiles } from "#/platform/profileFiles";
import { createSharedIdFile, defaultLocks, defaultRevisions, type LockManagerLike, type RevisionStore } from "../outbox/sharedFile";
import { acceptForwardOperations, forwardFileLockName, forwardRevisionKey, type ForwardOperation } from "./operation";

type Files = Pick<typeof pageProfileFiles, "loadForwardOperations" | "saveForwardOperations">;

export interface ForwardPersistenceOptions {
  files?: Files;
  locks?: LockManagerLike | null;
  revisions?: RevisionStore | null;
}

// Writes of the forward operations, one after another, merged by key into a
// fresh read of the file under the profile's lock. A failed write is tried
// once more, but only when no newer change came behind it (that one carries
// the same operations anyway); drain waits for everything and tries a last
// failed write again.
export function createForwardPersistence(profileId: string, options: ForwardPersistenceOptions = {}) {
  const files = options.files ?? pageProfileFiles;
  const shared = createSharedIdFile<ForwardOperation>({
    lockName: forwardFileLockName(profileId),
    revisionKey: forwardRevisionKey(profileId),
    idOf: (o) => o.key,
    read: () => files.loadForwardOperations(profileId),
    accept: acceptForwardOperations,
    save: (items) => files.saveForwardOperations(items, profileId),
    locks: options.locks === undefined ? defaultLocks() : options.locks,
    revisions: options.revisions === undefined ? defaultRevisions() : options.revisions,
  });
  let changes = 0;
  let tail: Promise<boolean> = Promise.resolve(true);

  return {
    persist(operations: ForwardOperation[]): void {
      const ticket = ++changes;
      tail = shared.noteChange(operations).then((ok) => (ok || ticket !== changes ? ok : shared.flush()));
    },
    async drain(): Promise<boolean> {
      await tail;
      return shared.hasPendingWrites() ? shared.flush() : true;
    },
    adopt: (operations: ForwardOperation[]) => shared.adopt(operations),
    mergeRemote: (local: ForwardOperation[], keepOwn: (key: string) => boolean) => shared.mergeRemote(local, keepOwn),
    isRevisionKey: (key: string | null) => shared.isRevisionKey(key),
  };
}

export type ForwardPersistence = ReturnType<typeof createForwardPersistence>;
