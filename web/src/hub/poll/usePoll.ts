import { useEffect, useLayoutEffect, useRef } from "react";
import { noteAppSuspended } from "#/hub/connectivity";
import { PollRunner, type PollTask } from "./pollRunner";

export { delayAfterTail, nextPollDelay } from "./pollRunner";

// The one polling routine of the interface, bound to the life of its view.
export function usePoll(task: PollTask, interval: number, deps: ReadonlyArray<unknown>, mode?: unknown): void {
  const taskRef = useRef(task);
  const intervalRef = useRef(interval);
  // Written at commit, not during render: a render React throws away must not
  // hand its task to the running schedule. A layout effect runs before any
  // timer of the schedule can fire.
  useLayoutEffect(() => {
    taskRef.current = task;
    intervalRef.current = interval;
  });
  useEffect(() => {
    const runner = new PollRunner(
      () => taskRef.current,
      () => intervalRef.current,
      mode,
    );
    runner.start();
    return () => runner.stop();
    // eslint-disable-next-line react-hooks/exhaustive-deps -- the caller's deps say when to restart
  }, [...deps, mode]);
}

let lifecycleInstalled = false;

// Every change of the page to a state other than active counts as a
// suspension, so read times measured across it are not used.
export function installConnectivityLifecycle(doc: Document | undefined = (globalThis as { document?: Document }).document): void {
  if (lifecycleInstalled || !doc) return;
  lifecycleInstalled = true;
  doc.addEventListener("visibilitychange", () => {
    if (doc.visibilityState !== "visible") noteAppSuspended();
  });
}
