// Forking needs the source node under a daemon: a node started by hand is
// first handed to one (hosting), then forked.
import { adoptionSupported, isAdopted, type HostingNode } from "#/features/nodeHosting/model";
import type { LastOutcome } from "#/features/nodeHosting/store";

// A node whose record says nothing about hosting cannot be handed over from
// here, so the fork goes ahead and the creation dialog reports what it finds.
export const forkNeedsHosting = (node: HostingNode | null | undefined): boolean => Boolean(node) && adoptionSupported(node!) && node!.managed !== "created" && !isAdopted(node!);

// Only an adoption confirmed after the step opened lets the fork go on: an
// outcome other than the one there was then.
export const hostingConfirmedSince = (outcome: LastOutcome | undefined, before: LastOutcome | undefined): boolean =>
  outcome !== undefined && outcome !== before && outcome.kind === "adopt" && outcome.status === "success";
