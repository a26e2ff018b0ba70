// Results an agent sent after the task had moved on: each with its time,
// status and a copy button, written to the clipboard in the click.
import { useState } from "react";
import type { LateReply } from "#/hub/requirements/rows";
import { theme } from "#/platform/appearance/theme";
import { linkButton } from "./detailStyles";
import { dt } from "./texts";

export function LateReplies({ replies, columnLabel }: { replies: readonly LateReply[]; columnLabel: string }) {
  const c = theme.colors;
  const [copied, setCopied] = useState<string | null>(null);
  if (!replies.length) return null;
  return (
    <section data-testid="task-late-replies" style={{ padding: "8px 10px", borderRadius: 8, border: `1px solid ${c.blocked}55`, background: `${c.blocked}10` }}>
      <div style={{ fontSize: 12, fontWeight: 600, color: c.text, marginBottom: 6 }}>{dt("late.title", { column: columnLabel })}</div>
      {replies.map((r) => (
        <div key={r.id} data-testid="task-late-reply" style={{ fontSize: 12, padding: "4px 0", borderTop: `1px solid ${c.border}` }}>
          <div style={{ display: "flex", gap: 8, color: c.textSecondary }}>
            <span>{r.createdAt.replace("T", " ").slice(0, 16)}</span>
            <span>{r.status}</span>
            <span style={{ flex: 1 }} />
            <button
              type="button"
              onClick={() =>
                void navigator.clipboard?.writeText(r.result).then(
                  () => setCopied(r.id),
                  () => setCopied(null),
                )
              }
              style={linkButton()}
            >
              {copied === r.id ? dt("late.copied") : dt("late.copy")}
            </button>
          </div>
          <div style={{ color: c.text, whiteSpace: "pre-wrap", overflowWrap: "anywhere", maxHeight: 120, overflowY: "auto" }}>{r.result}</div>
        </div>
      ))}
    </section>
  );
}
