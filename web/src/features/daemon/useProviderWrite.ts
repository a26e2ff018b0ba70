import { useCallback, useEffect, useRef, useState } from "react";
import type { HubConfig } from "#/hub/config";
import { applyManagedProvider, readManagedProviderSnapshot, type ManagedWriteAction } from "#/hub/providers/managed";
import { stoppableSleep } from "#/hub/timers";
import { exclusiveWrite, runProviderWrite, writeScopeKey, type WriteReceipt } from "./providerRunners";
import type { ManagedSnapshot } from "./providerSnapshot";

export type ReceiptState = "pending" | "saved" | "unconfirmed" | "busy" | null;

// One form's write and its receipt line. Leaving the page stops the wait
// only; whatever the daemon did stays as it is.
export function useProviderWrite(cfg: HubConfig, daemonId: string, onSaved: (s: ManagedSnapshot) => void) {
  const [receipt, setReceipt] = useState<ReceiptState>(null);
  const alive = useRef<AbortController | null>(null);
  useEffect(() => {
    const ctl = new AbortController();
    alive.current = ctl;
    return () => ctl.abort();
  }, []);
  const run = useCallback(
    async (base: ManagedSnapshot, provider: Record<string, unknown>, confirms: (s: ManagedSnapshot) => boolean, action: ManagedWriteAction = "put"): Promise<WriteReceipt | null> => {
      const signal = alive.current!.signal;
      setReceipt("pending");
      const result = await exclusiveWrite(writeScopeKey(cfg.serverUrl, cfg.token, cfg.networkId ?? "", daemonId), () =>
        runProviderWrite(
          {
            write: (s) => applyManagedProvider(cfg, daemonId, action, base.revision, provider, s),
            read: (s) => readManagedProviderSnapshot(cfg, daemonId, s),
            sleep: (ms, s) => stoppableSleep(ms, s),
            now: () => Date.now(),
          },
          base.revision,
          confirms,
          signal,
          action !== "apply",
        ),
      );
      if (signal.aborted) return null;
      if (result === null) {
        setReceipt("busy");
        return null;
      }
      setReceipt(result.kind);
      if (result.kind === "saved") onSaved(result.snapshot);
      return result;
    },
    [cfg, daemonId, onSaved],
  );
  return { receipt, run, clear: () => setReceipt(null) };
}
