// @vitest-environment node
import { describe, expect, it } from "vitest";
import { readTaskDiagnostic, taskExecutionState } from "./taskExecution";

const evidence = {
  task_status: "pending",
  runtime_submitted: false,
  runtime_consumed: false,
  target_ever_reported_runtime_evidence: false,
  target_session_status: null,
  live_sse_connections: 2,
};
const diag = (code: string, e: Partial<typeof evidence> = {}) => ({ schema_version: 1, code, evidence: { ...evidence, ...e } });

describe("task diagnostic", () => {
  it.each([
    ["a valid one", diag("terminal"), true],
    ["schema 2", { ...diag("terminal"), schema_version: 2 }, false],
    ["an unknown code", diag("delivered"), false],
    ["no evidence", { schema_version: 1, code: "terminal" }, false],
    ["a text boolean", diag("terminal", { runtime_submitted: "false" as unknown as boolean }), false],
    ["an undefined evidence flag", diag("terminal", { target_ever_reported_runtime_evidence: undefined }), false],
    ["a numeric session status", diag("terminal", { target_session_status: 1 as unknown as null }), false],
    ["a negative connection count", diag("terminal", { live_sse_connections: -1 }), false],
    ["a fractional connection count", diag("terminal", { live_sse_connections: 1.5 }), false],
    ["an unsafe connection count", diag("terminal", { live_sse_connections: 2 ** 53 }), false],
    ["a text connection count", diag("terminal", { live_sse_connections: "2" as unknown as number }), false],
  ])("%s", (_n, value, valid) => {
    expect(readTaskDiagnostic(value) !== null).toBe(valid);
  });
});

describe("execution state", () => {
  it.each([
    ["failed beats consumed_at", { status: "Failed", consumed_at: "2026-01-01" }, null, "failed"],
    ["timeout", { status: "timeout" }, null, "failed"],
    ["expired", { status: "expired", result: "x" }, null, "failed"],
    ["canceled", { status: "canceled" }, null, "ended"],
    ["a result on a running task", { status: "running", result: "done" }, null, "finished"],
    ["an empty reply text", { status: "running", reply: "" }, null, "finished"],
    ["replied", { status: "replied" }, null, "finished"],
    ["consumed_at beats submitted", { status: "pending", consumed_at: "t", runtime_submitted_at: "t" }, null, "consumed"],
    ["a blank consumed_at", { status: "pending", consumed_at: "  ", runtime_submitted_at: "t" }, null, "submitted"],
    ["diagnostic consumption", { status: "pending" }, diag("runtime_consumed_nonterminal", { runtime_consumed: true, runtime_submitted: true }), "consumed"],
    ["diagnostic submission", { status: "pending" }, diag("runtime_submitted_waiting_for_signal", { runtime_submitted: true }), "submitted"],
    ["missing session", { status: "pending" }, diag("target_session_missing"), "missing"],
    ["offline session", { status: "pending" }, diag("target_session_offline"), "offline"],
    ["no live stream", { status: "pending" }, diag("target_no_live_sse"), "disconnected"],
    ["no evidence channel", { status: "pending" }, diag("runtime_evidence_channel_absent"), "evidenceAbsent"],
    ["a diagnostic of an older status", { status: "delivered" }, diag("target_session_offline"), "received"],
    ["an invalid diagnostic", { status: "pending" }, { ...diag("target_session_offline"), schema_version: 2 }, "received"],
    ["a waiting diagnostic", { status: "acked" }, diag("delivered_waiting_for_agent", { task_status: "acked" }), "received"],
    ["an unknown status", { status: "mystery" }, null, "unconfirmed"],
    ["no status", {}, null, "unconfirmed"],
    ["a null entry of the list", null, diag("target_session_offline"), "unconfirmed"],
    ["a text entry of the list", "pending", null, "unconfirmed"],
  ])("%s", (_n, task, diagnostic, expected) => {
    expect(taskExecutionState(task as Parameters<typeof taskExecutionState>[0], diagnostic)).toBe(expected);
  });
});
