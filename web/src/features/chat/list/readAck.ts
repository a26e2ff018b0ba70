// What a change of the list's position means for the unread counts: away
// from the newest row nothing counts as read; at it the conversation is read
// and the Hub is told once per newest row reached.

export interface ReadPosition {
  // Both sources of the conversation answered at least once.
  fullyLoaded: boolean;
  atNewest: boolean;
  newestKey: string;
  // The newest row the Hub was last told about (null after leaving the
  // bottom or a failed acknowledgement, so the next arrival tries again).
  ackedKey: string | null;
  // The Hub's last message list reports counts per agent.
  hubCountsByAgent: boolean;
}

export type ReadAction = { kind: "wait" } | { kind: "away" } | { kind: "read"; ackHub: boolean };

export function readPositionAction(p: ReadPosition): ReadAction {
  if (!p.fullyLoaded) return { kind: "wait" };
  if (!p.atNewest) return { kind: "away" };
  return { kind: "read", ackHub: p.hubCountsByAgent && p.newestKey !== "" && p.newestKey !== p.ackedKey };
}
