// One call across every window of the interface: a Web Lock asked for only
// if free. The lock is held by a promise that settles when the call ends;
// release() is idempotent, so every way out (hang-up, page hide, unmount)
// can call it.
export interface CallLock {
  release(): void;
}

let pageFlag = false;

export async function acquireCallLock(name = "ravo-voice-call"): Promise<CallLock | null> {
  const locks = typeof navigator !== "undefined" ? navigator.locks : undefined;
  if (!locks?.request) {
    if (pageFlag) return null;
    pageFlag = true;
    let done = false;
    return { release: () => void (done || ((done = true), (pageFlag = false))) };
  }
  return new Promise<CallLock | null>((resolve) => {
    void locks
      .request(name, { ifAvailable: true }, (lock) => {
        if (!lock) {
          resolve(null);
          return null;
        }
        return new Promise<void>((release) => {
          let done = false;
          resolve({ release: () => void (done || ((done = true), release())) });
        });
      })
      .catch(() => resolve(null));
  });
}
