// Folding the Hub's list into the drawer's cards without losing what only
// the page knows yet (a pending create, a brought-back mark).
import { sideThreadCardFromRecord, type CardAction, type CardState, type SideThreadCard, type SideThreadRecord } from "./records";

const ORDER: Record<CardState, number> = { creating: 0, running: 1, reconciling: 2, failed: 3, cancelled: 3, succeeded: 3, archived: 4 };

export const isPendingCard = (card: SideThreadCard) => card.id.startsWith("pending:");

// Whether `next` may replace `current`.
export function replaces(next: SideThreadCard, current: SideThreadCard): boolean {
  if (next.updatedAt !== current.updatedAt) return next.updatedAt > current.updatedAt;
  return ORDER[next.state] >= ORDER[current.state];
}

function sortCards(cards: SideThreadCard[]): SideThreadCard[] {
  return cards.sort((a, b) => b.updatedAt - a.updatedAt || b.createdAt - a.createdAt || (a.id < b.id ? -1 : a.id > b.id ? 1 : 0));
}

export function upsertSideThreadCard(cards: readonly SideThreadCard[], next: SideThreadCard): SideThreadCard[] {
  const out = [...cards];
  const at = out.findIndex((c) => c.id === next.id || c.requestKey === next.requestKey);
  if (at < 0) return sortCards([...out, next]);
  const current = out[at];
  if (isPendingCard(current) || replaces(next, current)) {
    // An action's lock holds until the Hub's card shows it settled.
    const unsettled = next.state === "reconciling" || next.bringingBack;
    out[at] = {
      ...next,
      broughtBack: next.broughtBack || current.broughtBack,
      pendingAction: next.pendingAction ?? (unsettled ? current.pendingAction : undefined),
      pendingRequestKey: next.pendingRequestKey ?? (unsettled ? current.pendingRequestKey : undefined),
      note: next.note ?? (unsettled ? current.note : undefined),
      actionRequestKeys: { ...current.actionRequestKeys, ...next.actionRequestKeys },
    };
  } else if (next.broughtBack && !current.broughtBack) out[at] = { ...current, broughtBack: true };
  return sortCards(out);
}

export const upsertSideThreadRecord = (cards: readonly SideThreadCard[], record: SideThreadRecord) => {
  const card = sideThreadCardFromRecord(record);
  return card ? upsertSideThreadCard(cards, card) : cards.filter((c) => c.id !== record.sideThreadId);
};

// The Hub's list for one source thread and boundary.
export function mergeSideThreadRecords(cards: readonly SideThreadCard[], records: readonly SideThreadRecord[], scope: { sourceThreadId: string; turnId: string }): SideThreadCard[] {
  let out = [...cards];
  for (const r of records) {
    if (r.sourceThreadId !== scope.sourceThreadId || r.boundary.turnId !== scope.turnId) continue;
    out = upsertSideThreadRecord(out, r);
  }
  return out;
}

export const markSideThreadAction = (cards: readonly SideThreadCard[], id: string, action: CardAction, requestKey: string): SideThreadCard[] =>
  cards.map((c) => (c.id === id ? { ...c, pendingAction: action, pendingRequestKey: requestKey, actionRequestKeys: { ...c.actionRequestKeys, [action]: requestKey } } : c));

export const markSideThreadReconciling = (cards: readonly SideThreadCard[], id: string, note: string): SideThreadCard[] =>
  cards.map((c) => (c.id === id ? { ...c, state: "reconciling", note } : c));

export const clearSideThreadAction = (cards: readonly SideThreadCard[], id: string, note?: string): SideThreadCard[] =>
  cards.map((c) => (c.id === id ? { ...c, pendingAction: undefined, pendingRequestKey: undefined, note } : c));

// Actions offered on a card: none on a pending card or while another runs.
export function availableActions(card: SideThreadCard): CardAction[] {
  if (isPendingCard(card) || card.pendingAction) return [];
  const out: CardAction[] = [];
  if (card.state === "creating" || card.state === "running") out.push("cancel");
  if (card.state === "failed" || card.state === "cancelled") out.push("retry");
  if (card.state === "succeeded" && card.result && !card.broughtBack && !card.bringingBack) out.push("bring-back");
  if (card.state === "succeeded" || card.state === "failed" || card.state === "cancelled") out.push("archive");
  return out;
}
