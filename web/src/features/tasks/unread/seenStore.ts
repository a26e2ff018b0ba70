// Where the user last caught up with the board, per profile and network.
// Writes run one after another so two quick marks never interleave their
// read-modify-write, and a mark already stored is not written again.
import { pageStorage, readStoredJson, writeStored, type KeyValueStore } from "#/platform/storage";

export const SEEN_STORAGE_KEY = "task_unread_seen_v1";

const isRecord = (v: unknown): v is Record<string, unknown> => typeof v === "object" && v !== null && !Array.isArray(v);

export class SeenStore {
  private queue: Promise<unknown> = Promise.resolve();

  constructor(private readonly store: () => KeyValueStore | null = pageStorage) {}

  private serialize<T>(op: () => T): Promise<T> {
    const next = this.queue.then(op);
    this.queue = next.catch(() => {});
    return next;
  }

  private marks(): Record<string, unknown> {
    const value = readStoredJson(SEEN_STORAGE_KEY, this.store());
    return isRecord(value) ? value : {};
  }

  load(key: string): Promise<string | null> {
    return this.serialize(() => {
      const mark = this.marks()[key];
      return typeof mark === "string" && mark !== "" ? mark : null;
    });
  }

  // True when the mark was written.
  save(key: string, iso: string): Promise<boolean> {
    return this.serialize(() => {
      const marks = this.marks();
      if (marks[key] === iso) return false;
      return writeStored(SEEN_STORAGE_KEY, JSON.stringify({ ...marks, [key]: iso }), this.store());
    });
  }
}
