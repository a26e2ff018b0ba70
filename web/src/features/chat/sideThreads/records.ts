// Side-thread records as the Hub sends them, checked field by field, and the
// cards the drawer shows for them.
export const ID = /^[A-Za-z0-9._:-]{1,512}$/;
export const validId = (v: unknown): v is string => typeof v === "string" && ID.test(v);
const validTime = (v: unknown): v is number => typeof v === "number" && Number.isFinite(v);
const optText = (v: unknown): string | undefined => (typeof v === "string" ? v : undefined);
const isRecord = (v: unknown): v is Record<string, unknown> => typeof v === "object" && v !== null && !Array.isArray(v);

export type RecordState = "creating" | "running" | "ambiguous" | "reconciling" | "completed" | "failed" | "cancelled" | "archived" | "purged";
const RECORD_STATES = new Set<RecordState>(["creating", "running", "ambiguous", "reconciling", "completed", "failed", "cancelled", "archived", "purged"]);
const ATTEMPT_STATES = new Set(["starting", "running", "ambiguous", "reconciling", "completed", "failed", "cancelled"]);
const BRING_STATES = new Set(["starting", "completed", "failed"]);
const OP_STATES = new Set(["pending", "ambiguous", "reconciling", "completed", "failed"]);
const OP_KINDS = new Set(["fork", "start", "cancel", "archive", "purge", "bring-back"]);

export interface Boundary {
  kind: "through" | "before";
  turnId: string;
}
export interface Attempt {
  attemptId: string;
  requestKey: string;
  parentAttemptId?: string;
  threadId?: string;
  turnId?: string;
  state: string;
  result?: string;
  error?: string;
  attachments: { fileId: string }[];
  broughtBack: boolean;
  createdAt: number;
  updatedAt: number;
}
export interface BringBack {
  bringBackId: string;
  attemptId: string;
  requestKey: string;
  destinationThreadId: string;
  destinationTurnId?: string;
  state: string;
  broughtBack: boolean;
  createdAt: number;
  updatedAt: number;
}
export interface Operation {
  operationId: string;
  attemptId?: string;
  kind: string;
  requestKey: string;
  state: string;
  errorCode?: string;
  createdAt: number;
  updatedAt: number;
}
export interface SideThreadRecord {
  sideThreadId: string;
  requestKey: string;
  networkId: string;
  nodeId: string;
  sourceThreadId: string;
  boundary: Boundary;
  question: string;
  threadId?: string;
  state: RecordState;
  activeAttemptId?: string;
  capability: { runtime?: string; runtimeVersion?: string; topology?: string; evidenceRevision?: string };
  attachments: { fileId: string }[];
  attempts: Attempt[];
  bringBacks: BringBack[];
  operations: Operation[];
  createdAt: number;
  updatedAt: number;
}

export function readBoundary(v: unknown): Boundary | null {
  if (!isRecord(v) || (v.kind !== "through" && v.kind !== "before") || !validId(v.turnId)) return null;
  return { kind: v.kind, turnId: v.turnId };
}

function readFiles(v: unknown): { fileId: string }[] | null {
  if (v === undefined) return [];
  if (!Array.isArray(v)) return null;
  const out: { fileId: string }[] = [];
  for (const f of v) {
    if (!isRecord(f) || !validId(f.fileId)) return null;
    out.push({ fileId: f.fileId });
  }
  return out;
}

function readList<T>(v: unknown, read: (x: unknown) => T | null): T[] | null {
  if (v === undefined) return [];
  if (!Array.isArray(v)) return null;
  const out: T[] = [];
  for (const x of v) {
    const r = read(x);
    if (!r) return null;
    out.push(r);
  }
  return out;
}

function readAttempt(v: unknown): Attempt | null {
  if (!isRecord(v) || !validId(v.attemptId) || !validId(v.requestKey) || !ATTEMPT_STATES.has(v.state as string)) return null;
  if (!validTime(v.createdAt) || !validTime(v.updatedAt)) return null;
  const attachments = readFiles(v.attachments);
  if (!attachments) return null;
  return {
    attemptId: v.attemptId,
    requestKey: v.requestKey,
    parentAttemptId: validId(v.parentAttemptId) ? v.parentAttemptId : undefined,
    threadId: validId(v.threadId) ? v.threadId : undefined,
    turnId: validId(v.turnId) ? v.turnId : undefined,
    state: v.state as string,
    result: optText(v.result),
    error: optText(v.error),
    attachments,
    broughtBack: v.broughtBack === true,
    createdAt: v.createdAt,
    updatedAt: v.updatedAt,
  };
}

function readBringBack(v: unknown): BringBack | null {
  if (!isRecord(v) || !validId(v.bringBackId) || !validId(v.attemptId) || !validId(v.requestKey) || !validId(v.destinationThreadId)) return null;
  if (!BRING_STATES.has(v.state as string) || !validTime(v.createdAt) || !validTime(v.updatedAt)) return null;
  return {
    bringBackId: v.bringBackId,
    attemptId: v.attemptId,
    requestKey: v.requestKey,
    destinationThreadId: v.destinationThreadId,
    destinationTurnId: validId(v.destinationTurnId) ? v.destinationTurnId : undefined,
    state: v.state as string,
    broughtBack: v.broughtBack === true,
    createdAt: v.createdAt,
    updatedAt: v.updatedAt,
  };
}

function readOperation(v: unknown): Operation | null {
  if (!isRecord(v) || !validId(v.operationId) || !OP_KINDS.has(v.kind as string) || !validId(v.requestKey) || !OP_STATES.has(v.state as string)) return null;
  if (!validTime(v.createdAt) || !validTime(v.updatedAt)) return null;
  return {
    operationId: v.operationId,
    attemptId: validId(v.attemptId) ? v.attemptId : undefined,
    kind: v.kind as string,
    requestKey: v.requestKey,
    state: v.state as string,
    errorCode: optText(v.errorCode),
    createdAt: v.createdAt,
    updatedAt: v.updatedAt,
  };
}

export function readSideThreadRecord(v: unknown): SideThreadRecord | null {
  if (!isRecord(v)) return null;
  if (![v.sideThreadId, v.requestKey, v.networkId, v.nodeId, v.sourceThreadId].every(validId)) return null;
  const boundary = readBoundary(v.boundary);
  const state = v.state as RecordState;
  if (!boundary || !RECORD_STATES.has(state) || !validTime(v.createdAt) || !validTime(v.updatedAt)) return null;
  const question = typeof v.question === "string" ? v.question : state === "purged" ? "" : null;
  if (question === null) return null;
  const attachments = readFiles(v.attachments);
  const attempts = readList(v.attempts, readAttempt);
  const bringBacks = readList(v.bringBacks, readBringBack);
  const operations = readList(v.operations, readOperation);
  if (!attachments || !attempts || !bringBacks || !operations) return null;
  const cap = isRecord(v.capability) ? v.capability : {};
  return {
    sideThreadId: v.sideThreadId as string,
    requestKey: v.requestKey as string,
    networkId: v.networkId as string,
    nodeId: v.nodeId as string,
    sourceThreadId: v.sourceThreadId as string,
    boundary,
    question,
    threadId: validId(v.threadId) ? v.threadId : undefined,
    state,
    activeAttemptId: validId(v.activeAttemptId) ? v.activeAttemptId : undefined,
    capability: { runtime: optText(cap.runtime), runtimeVersion: optText(cap.runtimeVersion), topology: optText(cap.topology), evidenceRevision: optText(cap.evidenceRevision) },
    attachments,
    attempts,
    bringBacks,
    operations,
    createdAt: v.createdAt as number,
    updatedAt: v.updatedAt as number,
  };
}

export type CardState = "creating" | "running" | "reconciling" | "succeeded" | "failed" | "cancelled" | "archived";
export type CardAction = "cancel" | "retry" | "archive" | "bring-back";

export interface SideThreadCard {
  id: string;
  requestKey: string;
  question: string;
  attachments: { fileId: string }[];
  state: CardState;
  result?: string;
  error?: string;
  activeAttemptId?: string;
  latestAttemptId?: string;
  sourceThreadId: string;
  boundaryTurnId?: string;
  runtime?: string;
  createdAt: number;
  updatedAt: number;
  broughtBack: boolean;
  bringingBack: boolean;
  actionRequestKeys: Partial<Record<CardAction, string>>;
  pendingRequestKey?: string;
  pendingAction?: CardAction;
  // A local note shown under the card (a reconciliation or an action failure).
  note?: string;
}

const UNSETTLED = new Set(["pending", "ambiguous", "reconciling"]);
const opAction = (kind: string): CardAction | null => (kind === "cancel" || kind === "archive" || kind === "bring-back" ? kind : null);

export function sideThreadCardFromRecord(r: SideThreadRecord): SideThreadCard | null {
  if (r.state === "purged") return null;
  const latest = r.attempts.length ? r.attempts.reduce((a, b) => (b.createdAt >= a.createdAt ? b : a)) : undefined;
  let state: CardState = r.state === "completed" ? "succeeded" : r.state === "ambiguous" ? "reconciling" : (r.state as CardState);
  if (r.operations.some((o) => o.state === "ambiguous" || o.state === "reconciling")) state = "reconciling";
  const keys: Partial<Record<CardAction, string>> = {};
  for (const o of r.operations) {
    const action = opAction(o.kind);
    if (action && (UNSETTLED.has(o.state) || o.state === "failed")) keys[action] = o.requestKey;
  }
  if (latest?.parentAttemptId && (latest.state === "failed" || latest.state === "ambiguous" || latest.state === "reconciling")) keys.retry = latest.requestKey;
  return {
    id: r.sideThreadId,
    requestKey: r.requestKey,
    question: r.question,
    attachments: latest?.attachments.length ? latest.attachments : r.attachments,
    state,
    result: latest?.result,
    error: latest?.error,
    activeAttemptId: r.activeAttemptId,
    latestAttemptId: latest?.attemptId,
    sourceThreadId: r.sourceThreadId,
    boundaryTurnId: r.boundary.turnId,
    runtime: r.capability.runtime,
    createdAt: r.createdAt,
    updatedAt: r.updatedAt,
    broughtBack: r.bringBacks.some((b) => b.state === "completed" && b.broughtBack) || r.attempts.some((a) => a.broughtBack),
    bringingBack: r.bringBacks.some((b) => b.state === "starting") || r.operations.some((o) => o.kind === "bring-back" && UNSETTLED.has(o.state)),
    actionRequestKeys: keys,
  };
}
