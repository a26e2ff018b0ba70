// A browser or command sign-in after its start: the node is asked for the
// attempt's state until it is final. The expiry is checked on our own clock
// too, so a node that stops answering cannot leave the countdown at zero
// with the flow still "pending".
import type { ProviderCallResult } from "#/hub/opencodeV2Provider";
import { authFlowFromAttempt, type AuthFlow } from "./integrations";

export type AuthFlowKind = "oauth" | "command";

export const AUTH_FLOW_POLL_MS = 2000;

export interface AuthFlowDeps {
  status: (attemptID: string) => Promise<ProviderCallResult>;
  sleep: (ms: number, signal?: AbortSignal) => Promise<void>;
  now: () => number;
}

export class AuthFlowPoller {
  constructor(
    private readonly deps: AuthFlowDeps,
    private readonly intervalMs: number = AUTH_FLOW_POLL_MS,
  ) {}

  // Resolves with the last flow seen; stopping (the signal) ends it quietly.
  async run(first: AuthFlow, onUpdate: (flow: AuthFlow) => void, signal?: AbortSignal): Promise<AuthFlow> {
    let flow = first;
    while (flow.state === "pending") {
      await this.deps.sleep(this.intervalMs, signal);
      if (signal?.aborted) return flow;
      if (flow.expiresAt !== null && this.deps.now() >= flow.expiresAt) {
        flow = { state: "expired", attemptID: flow.attemptID };
        onUpdate(flow);
        return flow;
      }
      const reply = await this.deps.status(flow.attemptID);
      if (signal?.aborted) return flow;
      // A lost or refused status read is asked again; only the node's own
      // answer, or the expiry, ends the flow.
      if (!reply.ok) continue;
      const next = authFlowFromAttempt(reply.result, this.deps.now());
      if (!next || next.attemptID !== flow.attemptID) continue;
      // A status reply that leaves out the expiry keeps the one from the start.
      flow = next.state === "pending" && next.expiresAt === null && flow.expiresAt !== null ? { ...next, expiresAt: flow.expiresAt, leftMs: flow.expiresAt - this.deps.now() } : next;
      onUpdate(flow);
    }
    return flow;
  }
}
