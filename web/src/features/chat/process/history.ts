import { readStoredJson, writeStored, type KeyValueStore, pageStorage } from "#/platform/storage";
import type { ProcessTurn } from "./turn";

// Turns that ended stay viewable while the account's scope is active: in
// memory per conversation (the newest 20 turns of the newest 24
// conversations). Which tasks had a recorded process survives a reload in a
// small index, so a row can say its steps were not kept.

export const MAX_TURNS_PER_CONVERSATION = 20;
export const MAX_CONVERSATIONS_PER_SCOPE = 24;
export const MAX_INDEXED_TASKS = 40;
export const PROCESS_INDEX_PREFIX = "ravo_chat_process_index_v1:";

let activeScope = "";
let memory = new Map<string, Map<string, ProcessTurn>>();
let storage: () => KeyValueStore | null = pageStorage;
// The task each conversation's dock shows live; its row leaves it to the dock.
let docked = new Map<string, string>();
let version = 0;
const listeners = new Set<() => void>();
const changed = () => {
  version += 1;
  for (const listener of listeners) listener();
};

// Rows follow the kept turns through these (useSyncExternalStore).
export function subscribeProcessHistory(listener: () => void): () => void {
  listeners.add(listener);
  return () => void listeners.delete(listener);
}
export const processHistoryVersion = (): number => version;

export function setDockedProcessTask(alias: string, taskId: string | null): void {
  if ((docked.get(alias) ?? null) === taskId) return;
  if (taskId) docked.set(alias, taskId);
  else docked.delete(alias);
  changed();
}
export const dockedProcessTask = (alias: string): string | null => docked.get(alias) ?? null;

// Tests hand in their own store.
export function setProcessIndexStorage(store: (() => KeyValueStore | null) | null): void {
  storage = store ?? pageStorage;
}

export const processIndexKey = (scope: string, alias: string): string => PROCESS_INDEX_PREFIX + scope + "|" + alias;

export function activateChatProcessScope(scope: string): void {
  if (scope === activeScope) return;
  activeScope = scope;
  memory = new Map();
  changed();
}

export function clearAllChatProcessHistory(): void {
  activeScope = "";
  memory = new Map();
  docked = new Map();
  changed();
}

export function readProcessIndex(scope: string, alias: string): string[] {
  try {
    const stored = readStoredJson(processIndexKey(scope, alias), storage());
    return Array.isArray(stored) ? stored.filter((v): v is string => typeof v === "string") : [];
  } catch {
    return [];
  }
}

function remember(scope: string, alias: string, taskId: string): void {
  const ids = [taskId, ...readProcessIndex(scope, alias).filter((id) => id !== taskId)].slice(0, MAX_INDEXED_TASKS);
  try {
    writeStored(processIndexKey(scope, alias), JSON.stringify(ids), storage());
  } catch {
    // The index is a courtesy; the turn itself is kept in memory.
  }
}

export function saveProcessTurnHistory(scope: string, alias: string, turn: ProcessTurn): void {
  if (!scope || !turn.taskId) return;
  activateChatProcessScope(scope);
  let turns = memory.get(alias);
  memory.delete(alias);
  if (!turns) turns = new Map();
  memory.set(alias, turns);
  turns.delete(turn.taskId);
  turns.set(turn.taskId, turn);
  while (turns.size > MAX_TURNS_PER_CONVERSATION) turns.delete(turns.keys().next().value as string);
  while (memory.size > MAX_CONVERSATIONS_PER_SCOPE) memory.delete(memory.keys().next().value as string);
  if (turn.steps.length > 0) remember(scope, alias, turn.taskId);
  changed();
}

export function getProcessTurnHistory(scope: string, alias: string, taskId: string): ProcessTurn | null {
  if (scope !== activeScope) return null;
  return memory.get(alias)?.get(taskId) ?? null;
}

export function getConversationProcessMap(scope: string, alias: string): ReadonlyMap<string, ProcessTurn> {
  return (scope === activeScope ? memory.get(alias) : undefined) ?? new Map();
}

// A row's process: the live turn when it is this task's, else the kept one,
// else a placeholder for a task whose steps were recorded before a reload.
export function resolveRowProcessTurn(input: { scope: string; alias: string; taskId: string; live: ProcessTurn | null }): ProcessTurn | "missing" | null {
  if (input.live && input.live.taskId === input.taskId) return input.live;
  const kept = getProcessTurnHistory(input.scope, input.alias, input.taskId);
  if (kept) return kept;
  return readProcessIndex(input.scope, input.alias).includes(input.taskId) ? "missing" : null;
}
