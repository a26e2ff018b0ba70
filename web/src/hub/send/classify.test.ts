import { describe, expect, it } from "vitest";
import {
  ACCESS_DENIED_TO_NETWORK,
  isAutoRetryableSendError,
  isDefiniteSendRejection,
  isNetworkScopedSendFailure,
  isRetryableSendFailure,
  SendTaskError,
  sendFailureReason,
} from "./classify";

const hub = (status: number | null, code?: string) => new SendTaskError("x", status, code);
const abort = new DOMException("aborted", "AbortError");

describe("send failure classification", () => {
  it.each([
    ["Timed out", new Error("Timed out"), true, false, "timeout"],
    ["ECONNRESET", new Error("read ECONNRESET"), true, false, "timeout"],
    ["12 s headers bound", new Error("Hub 12 秒内没有响应"), true, false, "timeout"],
    ["15 s deadline", new Error("Hub 15 秒内没有返回完整响应"), true, false, "timeout"],
    ["AbortError", abort, true, false, "timeout"],
    ["TypeError", new TypeError("x"), true, false, "timeout"],
    ["unrelated error", new Error("boom"), false, false, "none"],
    ["timeout code without status", hub(null, "timeout"), true, false, "none"],
    ["408", hub(408), false, false, "timeout"],
    ["429", hub(429), false, false, "none"],
    ["502", hub(502), false, false, "timeout"],
    ["401", hub(401), false, true, "unauthorized"],
    ["403 token_expired", hub(403, "token_expired"), false, true, "unauthorized"],
    ["404 alias_not_found", hub(404, "alias_not_found"), false, true, "aliasNotFound"],
    ["403 inbox_denied", hub(403, "inbox_denied"), false, true, "notGranted"],
    ["403 access denied", hub(403, ACCESS_DENIED_TO_NETWORK), false, true, "network"],
    ["400 attachment", hub(400, "attachment_not_accessible"), false, true, "attachment"],
    ["409 node_degraded", hub(409, "node_degraded"), false, true, "targetUnresponsive"],
    ["409 node_stopped", hub(409, "node_stopped"), false, true, "targetNotRunning"],
    ["500 unknown", hub(500, "oops"), false, false, "none"],
  ])("%s", (_name, error, retryable, definite, reason) => {
    expect(isAutoRetryableSendError(error)).toBe(retryable);
    expect(isDefiniteSendRejection(error)).toBe(definite);
    expect(sendFailureReason(error)).toBe(reason);
  });

  it.each([
    [hub(404, "alias_not_found"), true],
    [hub(400, "network_id_required"), true],
    [hub(403, ACCESS_DENIED_TO_NETWORK), true],
    [hub(403, "alias_not_found"), false],
    [hub(404), false],
    [new Error("alias_not_found"), false],
  ])("network-scoped %#", (error, scoped) => expect(isNetworkScopedSendFailure(error)).toBe(scoped));

  it("retries every reason but unauthorized", () => {
    expect(isRetryableSendFailure("unauthorized")).toBe(false);
    expect(isRetryableSendFailure("none")).toBe(true);
  });
});
