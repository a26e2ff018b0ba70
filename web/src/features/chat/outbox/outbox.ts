import { acceptOutboxEntries, keepableUri, type OutboxEntry, type UploadedFile } from "./entry";

export type OutboxWriter = (entries: OutboxEntry[]) => void;
export type OutboxListener = () => void;

const copy = (e: OutboxEntry): OutboxEntry => ({ ...e, attachments: e.attachments.map((a) => ({ ...a })) });

// The durable outbox of one web view. The writer is told every change
// synchronously (its errors are ignored: memory stays right and the next
// change writes again); listeners run once per burst of changes.
export function createOutbox(schedule: (fn: () => void) => void = queueMicrotask) {
  let entries: OutboxEntry[] = [];
  let writer: OutboxWriter | null = null;
  const images = new Map<string, unknown[]>();
  const listeners = new Set<OutboxListener>();
  const inFlight = new Set<string>();
  let wakeQueued = false;

  function notify(): void {
    if (wakeQueued) return;
    wakeQueued = true;
    schedule(() => {
      wakeQueued = false;
      for (const l of [...listeners]) {
        try {
          l();
        } catch {
          // One screen's listener does not stop the others.
        }
      }
    });
  }

  function changed(): void {
    try {
      writer?.(entries.map(copy));
    } catch {
      // Kept in memory; the next change writes the whole outbox again.
    }
    notify();
  }

  function update(id: string, fn: (e: OutboxEntry) => OutboxEntry): boolean {
    const i = entries.findIndex((e) => e.id === id);
    if (i < 0) return false;
    entries = entries.map((e, j) => (j === i ? fn(copy(e)) : e));
    changed();
    return true;
  }

  return {
    init(loaded: unknown, w: OutboxWriter | null): void {
      entries = acceptOutboxEntries(loaded);
      writer = w;
      images.clear();
      notify();
    },
    // Another window's change, read from the file: no write back.
    replace(next: OutboxEntry[]): void {
      entries = next.map(copy);
      for (const id of [...images.keys()]) if (!entries.some((e) => e.id === id)) images.delete(id);
      notify();
    },
    all: (): OutboxEntry[] => entries.map(copy),
    add(entry: OutboxEntry, liveImages: unknown[] = []): void {
      const clean = copy(entry);
      clean.attachments = clean.attachments.map((a) => {
        const out = { ...a };
        const uri = keepableUri(a.uri);
        if (uri) out.uri = uri;
        else delete out.uri;
        return out;
      });
      entries = [...entries.filter((e) => e.id !== entry.id), clean];
      if (liveImages.length) images.set(entry.id, liveImages);
      changed();
    },
    remove(id: string): void {
      images.delete(id);
      const before = entries.length;
      entries = entries.filter((e) => e.id !== id);
      if (entries.length !== before) changed();
    },
    entry(id: string): OutboxEntry | undefined {
      const e = entries.find((x) => x.id === id);
      return e && copy(e);
    },
    // Oldest first.
    forAlias: (alias: string): OutboxEntry[] => entries.filter((e) => e.alias === alias).sort((a, b) => a.createdAt - b.createdAt).map(copy),
    liveImages: (id: string): unknown[] => images.get(id) ?? [],
    recordUpload(id: string, index: number, name: string, mime: string, up: UploadedFile): void {
      update(id, (e) => {
        if (e.attachments[index]) e.attachments[index] = { ...e.attachments[index], uploaded: { name, mime, up } };
        return e;
      });
    },
    uploadedAt: (id: string, index: number) => entries.find((e) => e.id === id)?.attachments[index]?.uploaded,
    removeAttachment(id: string, index: number): void {
      const live = images.get(id);
      if (live) images.set(id, live.filter((_, i) => i !== index));
      update(id, (e) => ({ ...e, attachments: e.attachments.filter((_, i) => i !== index) }));
    },
    markFailed: (id: string): boolean => update(id, (e) => ({ ...e, state: "failed" })),
    setFailReason: (id: string, reason: string): boolean => update(id, (e) => ({ ...e, failReason: reason })),
    markPending: (id: string, now: number): boolean =>
      update(id, (e) => {
        const next: OutboxEntry = { ...e, state: "pending", createdAt: now };
        delete next.failReason;
        return next;
      }),
    subscribe(listener: OutboxListener): () => void {
      listeners.add(listener);
      return () => listeners.delete(listener);
    },
    notify,
    beginSend(id: string): boolean {
      if (inFlight.has(id)) return false;
      inFlight.add(id);
      return true;
    },
    endSend(id: string): void {
      inFlight.delete(id);
      notify();
    },
    isSendInFlight: (id: string): boolean => inFlight.has(id),
    inFlightIds: (): ReadonlySet<string> => new Set(inFlight),
    // Pending entries whose send died with an earlier page: not running here
    // and, where windows share locks, held by no other window either.
    orphanedPendingIds(heldElsewhere: ReadonlySet<string> = new Set()): string[] {
      return entries.filter((e) => e.state === "pending" && !inFlight.has(e.id) && !heldElsewhere.has(e.id)).map((e) => e.id);
    },
  };
}

export type Outbox = ReturnType<typeof createOutbox>;

// One per web view.
export const outbox = createOutbox();
