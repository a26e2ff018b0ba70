// The machine aliases of some hostnames, from the shared cache: what is
// known paints at once, the rest arrives as the reads answer.
import { useEffect, useState } from "react";
import type { HubConfig } from "#/hub/config";
import { machineAliases } from "./machineAliasCache";

export function useMachineAliases(cfg: HubConfig, hostnames: readonly string[]): ReadonlyMap<string, string | null> {
  const key = [...new Set(hostnames.map((h) => h.trim()).filter(Boolean))].sort().join("\n");
  const [, setVersion] = useState(0);
  useEffect(() => {
    if (!key) return;
    let live = true;
    const stop = machineAliases.subscribe(() => live && setVersion((v) => v + 1));
    for (const host of key.split("\n")) void machineAliases.get(cfg, host).then(() => live && setVersion((v) => v + 1));
    return () => {
      live = false;
      stop();
    };
    // eslint-disable-next-line react-hooks/exhaustive-deps -- the account's fields name the cache scope; a new config object for the same account reads nothing again
  }, [cfg.serverUrl, cfg.profileId, cfg.token, key]);
  const out = new Map<string, string | null>();
  if (key) for (const host of key.split("\n")) out.set(host, machineAliases.peek(cfg, host)?.alias ?? null);
  return out;
}
