// What one conversation row shows: which side its bubbles stand on, who is
// named above them, and the marks of a local send. Pure, so the list's
// components only draw it.
import { isRetryableSendFailure, type SendFailureReason } from "#/hub/send/classify";
import type { ChatRow } from "../model/chatRow";
import { isOutgoingRow, outgoingHeader, resolveSender } from "../model/sender";

export type RowKind = "own" | "agent" | "proactive" | "outgoing" | "foreign";
export type RowState = "pending" | "failed" | "local" | "hub";
export type Severity = "info" | "warning" | "error" | "success";

const SEVERITIES: ReadonlySet<string> = new Set(["info", "warning", "error", "success"]);

export interface RowView {
  kind: RowKind;
  state: RowState;
  // The message sent to the agent (right for the user's own, left otherwise)
  // and the answer on the agent's side; either may be empty.
  question: string;
  answer: string;
  // Named above a left-hand question: the foreign sender or "agent → peer".
  author: string | null;
  severity: Severity | null;
  retrying: boolean;
  // Failed rows: resend offered, and the reason to show (none when unknown).
  canResend: boolean;
  failReason: SendFailureReason;
  restoredTextOnly: boolean;
}

export function severityOf(row: ChatRow): Severity | null {
  const s = typeof row._severity === "string" ? row._severity.toLowerCase() : "";
  return SEVERITIES.has(s) ? (s as Severity) : null;
}

export function chatRowView(row: ChatRow, alias: string, userName: string): RowView {
  const state: RowState = row._pending ? "pending" : row._failed ? "failed" : row._localId ? "local" : "hub";
  const reason = (row._failReason || "none") as SendFailureReason;
  const base = {
    state,
    question: row.content ?? "",
    answer: row.result || row.reply || "",
    retrying: Boolean(row._pending && row._retrying),
    canResend: state === "failed" && Boolean(row._localId) && isRetryableSendFailure(reason),
    failReason: reason,
    restoredTextOnly: Boolean(row._restoredNoImage || row._imagesLost),
    severity: null,
    author: null,
  };
  if (row._proactive) return { ...base, kind: "proactive", severity: severityOf(row) ?? "info" };
  if (isOutgoingRow(row, alias)) return { ...base, kind: "outgoing", author: outgoingHeader(row) };
  const sender = resolveSender(row, userName);
  if (sender.kind === "me") return { ...base, kind: row.content ? "own" : "agent" };
  return { ...base, kind: "foreign", author: sender.name };
}
