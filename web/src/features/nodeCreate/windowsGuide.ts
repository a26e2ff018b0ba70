// The way to an existing Codex subscription on a native Windows daemon, which
// cannot create Codex nodes itself: when the guide is offered, and which of
// the network's nodes already are this computer's Codex co-presence nodes.
import type { HostSupervisor } from "#/hub/nodes/hostPlatform";
import { isNativeWindowsDaemon } from "#/hub/nodes/hostPlatform";
import type { RuntimeVerdict } from "./readiness";

type Row = Record<string, unknown>;
const text = (v: unknown): string => (typeof v === "string" ? v.trim() : "");

// Only for this computer's daemon, when it counts as a Windows one and can
// run neither Codex runtime.
export function offerWindowsCodexGuide(daemon: HostSupervisor | null | undefined, local: boolean, verdicts: readonly Pick<RuntimeVerdict, "runtime" | "supported">[]): boolean {
  if (!daemon || !local || !isNativeWindowsDaemon(daemon)) return false;
  const codex = verdicts.filter((v) => v.runtime.id === "codex-app-server" || v.runtime.id === "codex-sdk");
  return codex.every((v) => !v.supported);
}

const LIVE = new Set(["idle", "working"]);
const ACTIVE = new Set(["", "active", "running", "online"]);

export function localCodexNodes(input: { hostname: string; networkId: string; nodes: readonly Row[]; sessions: readonly Row[] }): string[] {
  const host = input.hostname.trim().toLowerCase();
  if (!host) return [];
  const running = new Set(
    input.sessions
      .filter((s) => (!text(s.network_id) || text(s.network_id) === input.networkId) && text(s.runtime) === "codex-app-server" && LIVE.has(text(s.status)))
      .map((s) => text(s.alias)),
  );
  const out: string[] = [];
  for (const n of input.nodes) {
    const alias = text(n.alias);
    if (!alias || out.includes(alias)) continue;
    if (text(n.kind) === "daemon" || n.is_supervisor === true || n.supervisor === true) continue;
    if (!ACTIVE.has(text(n.lifecycle_state))) continue;
    if (text(n.hostname).toLowerCase() !== host || !running.has(alias)) continue;
    out.push(alias);
  }
  return out;
}
