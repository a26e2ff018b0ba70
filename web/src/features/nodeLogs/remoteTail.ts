// A tail of a node's logs relayed by the Hub: ask, follow the request to its
// end, read the content. A request already running for the node is waited
// for and asked again; content already handed out counts as a failed try.
import type { HubConfig } from "#/hub/config";
import { tailNodeLogs, type NodeTarget } from "#/hub/nodeOps";
import { requestIdToFollow, rulesErrorMessage, waitForRulesFileResult } from "#/hub/nodeRequest";
import { t } from "#/i18n/translate";
import { parseNodeLogLine, type NodeLogTail } from "#/local/logs";
import { logsEnqueueError, logsStatusMessage, parseLogsTail } from "./model";

export type RemoteTail = { ok: true; tail: NodeLogTail } | { ok: false; message: string };

export async function readRemoteTail(cfg: HubConfig, target: NodeTarget, query: Record<string, unknown>, signal: AbortSignal): Promise<RemoteTail> {
  let purged = 0;
  for (let attempt = 0; attempt < 2; attempt++) {
    const reply = await tailNodeLogs(cfg, target, query);
    if (signal.aborted) return { ok: false, message: "" };
    if (!reply.ok && reply.existing_request_id) {
      await waitForRulesFileResult(cfg, reply.existing_request_id, { signal });
      if (signal.aborted) return { ok: false, message: "" };
      continue;
    }
    if (!reply.ok) return { ok: false, message: reply.unsupported ? reply.error : logsEnqueueError(reply.code, reply.error) };
    const rid = requestIdToFollow(reply);
    if (!rid) return { ok: false, message: t("nodeOps.emptyReply") };
    const result = await waitForRulesFileResult(cfg, rid, { signal });
    if (signal.aborted) return { ok: false, message: "" };
    if (!result.ok) return { ok: false, message: rulesErrorMessage(result.error) };
    if (result.status !== "done") return { ok: false, message: logsStatusMessage(result) ?? "" };
    if (result.content_purged === true || typeof result.content !== "string") {
      purged++;
      continue;
    }
    const tail = parseLogsTail(result.content, parseNodeLogLine);
    return tail ? { ok: true, tail } : { ok: false, message: t("nodeLogs.err.unparsable") };
  }
  return { ok: false, message: purged >= 2 ? t("nodeLogs.err.purged") : t("nodeLogs.err.failed") };
}
