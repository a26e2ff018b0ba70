import type { OutboxEntry } from "../outbox/entry";
import type { ChatRow } from "./chatRow";

// The outbox entries of an alias as rows, newest first. An entry that had
// images but can no longer send them shows that it was restored as text.
export function localRowsForAlias(entries: OutboxEntry[], liveImages: (id: string) => unknown[]): ChatRow[] {
  return [...entries]
    .sort((a, b) => a.createdAt - b.createdAt)
    .reverse()
    .map((e) => {
      const live = liveImages(e.id);
      const resendable = e.attachments.filter((a, i) => live[i] != null || a.uri || a.uploaded);
      const row: ChatRow = {
        content: e.content,
        created_at: new Date(e.createdAt).toISOString(),
        _localId: e.id,
        _pending: e.state === "pending",
        _failed: e.state === "failed",
        _priority: e.priority,
        _original: e.original,
      };
      if (e.failReason) row._failReason = e.failReason;
      if (resendable.length) row._imgs = resendable;
      if (e.hadImage && resendable.length < Math.max(1, e.attachments.length)) row._restoredNoImage = true;
      return row;
    });
}

// Local marks follow the outbox: a row whose entry is gone is dropped by the
// caller's echo rules; one whose entry changed state shows the new state.
export function settleLocalMarks(rows: ChatRow[], entry: (id: string) => OutboxEntry | undefined): ChatRow[] {
  return rows.map((row) => {
    if (!row._localId) return row;
    const e = entry(row._localId);
    if (!e) return row;
    const pending = e.state === "pending";
    const failed = e.state === "failed";
    if (row._pending === pending && row._failed === failed && row._failReason === e.failReason) return row;
    const next: ChatRow = { ...row, _pending: pending, _failed: failed };
    if (e.failReason) next._failReason = e.failReason;
    else delete next._failReason;
    return next;
  });
}
