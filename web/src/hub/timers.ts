export const ABORT_TIMER_MS = 12000;
export const TOOL_CALL_MS = 15000;
export const READ_DEADLINE_MS = 20000;

// An abort signal that fires after `ms`, with a `done` that clears it once the
// response (or its failure) arrived; reading the body afterwards is not bound.
export function withAbortTimer(ms: number = ABORT_TIMER_MS, outer?: AbortSignal | null) {
  const controller = new AbortController();
  const timer = setTimeout(() => controller.abort(new DOMException("The operation timed out.", "TimeoutError")), ms);
  const onOuter = () => controller.abort(outer?.reason);
  if (outer) {
    if (outer.aborted) onOuter();
    else outer.addEventListener("abort", onOuter, { once: true });
  }
  return {
    signal: controller.signal,
    done: () => {
      clearTimeout(timer);
      outer?.removeEventListener("abort", onOuter);
    },
  };
}

export async function runWithAbortTimer<T>(ms: number, run: (signal: AbortSignal) => Promise<T>): Promise<T> {
  const timer = withAbortTimer(ms);
  try {
    return await run(timer.signal);
  } finally {
    timer.done();
  }
}

// Whichever settles first: the promise, or after `ms` the value of onTimeout
// (an exception thrown by it becomes the failure).
export function withDeadline<T, U = T>(promise: Promise<T>, ms: number, onTimeout: () => U): Promise<T | U> {
  return new Promise<T | U>((resolve, reject) => {
    const timer = setTimeout(() => {
      try {
        resolve(onTimeout());
      } catch (error) {
        reject(error);
      }
    }, ms);
    promise.then(
      (v) => {
        clearTimeout(timer);
        resolve(v);
      },
      (e) => {
        clearTimeout(timer);
        reject(e);
      },
    );
  });
}

// A wait that ends early, and quietly, when the signal aborts: the timed
// loops (polls, retries) stop at once when their screen goes away.
export function stoppableSleep(ms: number, signal?: AbortSignal | null): Promise<void> {
  return new Promise((resolve) => {
    if (signal?.aborted) return resolve();
    const timer = setTimeout(done, ms);
    function done() {
      clearTimeout(timer);
      signal?.removeEventListener("abort", done);
      resolve();
    }
    signal?.addEventListener("abort", done, { once: true });
  });
}
