// The first load taking too long: after a while without anything painted the
// list offers a retry; pressing it hides the offer and waits again.
import { useCallback, useEffect, useState } from "react";

export const LOAD_STALLED_MS = 8000;

export function useStalledLoad(loaded: boolean, retry: () => void): { stalled: boolean; retryNow(): void } {
  const [stalled, setStalled] = useState(false);
  const [attempt, setAttempt] = useState(0);
  useEffect(() => {
    if (loaded) return;
    const timer = setTimeout(() => setStalled(true), LOAD_STALLED_MS);
    return () => clearTimeout(timer);
  }, [loaded, attempt]);
  const retryNow = useCallback(() => {
    setStalled(false);
    setAttempt((n) => n + 1);
    retry();
  }, [retry]);
  return { stalled: stalled && !loaded, retryNow };
}
