// The board kept in local storage before the Hub had one. Each task left
// there is created on the Hub with its local id as the client id, and the
// local list is rewritten after every success, so an interrupted migration
// resumes where it stopped and a repeated create returns the existing row.
import type { HubConfig } from "../config";
import { pageStorage, readStoredJson, writeStored, type KeyValueStore } from "#/platform/storage";
import { createRequirementBody } from "./patch";
import { readRequirementRow, type Task } from "./rows";

export const LEGACY_PREFIX = "ravo_requirements_v1:";

export const legacyKey = (cfg: Pick<HubConfig, "profileId" | "username">): string => LEGACY_PREFIX + (cfg.profileId || cfg.username || "local");

// Used where the page has no local storage; writes go to both.
const memory = new Map<string, string>();

export function readLegacyTasks(key: string, store: KeyValueStore | null = pageStorage()): Task[] {
  const stored = store ? readStoredJson(key, store) : null;
  const value = stored ?? (memory.has(key) ? JSON.parse(memory.get(key)!) : null);
  if (!Array.isArray(value)) return [];
  return value.map(readRequirementRow).filter((t): t is Task => t !== null);
}

export function writeLegacyTasks(key: string, tasks: readonly Task[], store: KeyValueStore | null = pageStorage()): void {
  const text = JSON.stringify(tasks.map((t) => ({ id: t.id, name: t.name, priority: t.priority, assignee: t.assignee, due: t.due, column: t.column, createdAt: t.createdAt })));
  memory.set(key, text);
  if (store) writeStored(key, text, store);
}

export interface LegacyIo {
  read(): Task[];
  write(tasks: Task[]): void;
}

export async function migrateLocalRequirements(
  cfg: HubConfig,
  io: LegacyIo,
  create: (cfg: HubConfig, body: Record<string, unknown>) => Promise<Task>,
): Promise<{ migrated: number; left: number }> {
  let migrated = 0;
  for (const task of io.read()) {
    try {
      await create(cfg, createRequirementBody({ name: task.name, priority: task.priority, assignee: task.assignee, due: task.due, column: task.column, clientId: task.id }, cfg.networkId));
    } catch {
      continue;
    }
    migrated++;
    io.write(io.read().filter((t) => t.id !== task.id));
  }
  return { migrated, left: io.read().length };
}

export interface MigrationLocks {
  request(name: string, options: { ifAvailable: boolean }, run: (lock: unknown) => Promise<unknown>): Promise<unknown>;
}

// One window migrates at a time: the others skip this round rather than
// create the same tasks again. Without Web Locks only the main window does.
export async function underMigrationLock(
  profileKey: string,
  run: () => Promise<void>,
  env: { locks?: MigrationLocks | null; windowLabel: string | null } = {
    locks: (globalThis.navigator as { locks?: MigrationLocks } | undefined)?.locks ?? null,
    windowLabel: null,
  },
): Promise<boolean> {
  if (!env.locks) {
    if (env.windowLabel !== null && env.windowLabel !== "main") return false;
    await run();
    return true;
  }
  let ran = false;
  await env.locks.request(`ravo-req-migrate:${profileKey}`, { ifAvailable: true }, async (lock) => {
    if (!lock) return;
    ran = true;
    await run();
  });
  return ran;
}
