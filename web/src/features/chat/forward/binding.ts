import { heldLockNames, defaultLocks, type LockManagerLike, type RevisionStore } from "../outbox/sharedFile";
import { forwardController as pageController, type ForwardController } from "./controller";
import { acceptForwardOperations, forwardLockName } from "./operation";
import { createForwardPersistence, type ForwardPersistenceOptions } from "./persistence";
import { profileFiles as pageProfileFiles } from "#/platform/profileFiles";

export interface ForwardBindingOptions {
  profileId: string;
  controller?: ForwardController;
  files?: ForwardPersistenceOptions["files"];
  locks?: LockManagerLike | null;
  revisions?: RevisionStore | null;
  listenStorage?: (listener: (key: string | null) => void) => () => void;
}

export interface ForwardBinding {
  // Runs a forward's send while this window holds its lock.
  holding<T>(lockName: string, fn: () => Promise<T>): Promise<T>;
  drain(): Promise<boolean>;
  unbind(): void;
}

const windowStorageEvents = (listener: (key: string | null) => void) => {
  if (typeof window === "undefined") return () => {};
  const handler = (e: StorageEvent) => listener(e.key);
  window.addEventListener("storage", handler);
  return () => window.removeEventListener("storage", handler);
};

// The profile's forward operations in this window: loaded with the locks
// other windows hold (their running forwards stay pending), written by key
// into the shared file, and followed when another window writes it.
export async function bindForward(options: ForwardBindingOptions): Promise<ForwardBinding> {
  const controller = options.controller ?? pageController;
  const files = options.files ?? pageProfileFiles;
  const locks = options.locks === undefined ? defaultLocks() : options.locks;
  const persistence = createForwardPersistence(options.profileId, { files, locks, revisions: options.revisions });
  const running = new Set<string>();
  let bound = true;
  const held = await heldLockNames(locks);
  const loaded = await files.loadForwardOperations(options.profileId).catch(() => []);
  // What the file holds is adopted first: only the load's own conversions
  // are written back.
  persistence.adopt(acceptForwardOperations(loaded));
  controller.init(loaded, (ops) => bound && persistence.persist(ops), held);
  const stop = (options.listenStorage ?? windowStorageEvents)((key) => {
    if (!bound || !persistence.isRevisionKey(key)) return;
    void persistence.mergeRemote(controller.all(), (k) => running.has(forwardLockName(k))).then((merged) => {
      if (bound) controller.replace(merged);
    });
  });
  return {
    async holding(lockName, fn) {
      running.add(lockName);
      try {
        return await (locks ? locks.request(lockName, fn) : fn());
      } finally {
        running.delete(lockName);
      }
    },
    drain: () => persistence.drain(),
    unbind() {
      bound = false;
      stop();
    },
  };
}

let bound: { profileId: string; binding: Promise<ForwardBinding> } | null = null;

export function forwardBindingFor(profileId: string): Promise<ForwardBinding> {
  if (bound?.profileId === profileId) return bound.binding;
  void bound?.binding.then((b) => b.unbind());
  const binding = bindForward({ profileId });
  bound = { profileId, binding };
  return binding;
}
