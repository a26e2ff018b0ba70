// A node request through the Hub, waited for until the node answers: one
// already running for the node is waited out first, then asked again.
import type { HubConfig } from "#/hub/config";
import type { RequestReply } from "#/hub/nodeOps";
import { requestIdToFollow, resultProblem, waitForRulesFileResult } from "#/hub/nodeRequest";
import { t } from "#/i18n/translate";
import "#/features/nodeFiles/texts";

export type Got<T> = { ok: true; value: T } | { ok: false; message: string };

export async function viaHub(cfg: HubConfig, ask: () => Promise<RequestReply>): Promise<Got<unknown>> {
  let reply = await ask();
  if (!reply.ok && reply.existing_request_id) {
    await waitForRulesFileResult(cfg, reply.existing_request_id);
    reply = await ask();
  }
  const rid = reply.ok ? requestIdToFollow(reply) : null;
  if (!rid) return { ok: false, message: reply.ok ? "" : reply.error };
  const result = await waitForRulesFileResult(cfg, rid);
  if (result.ok && result.status === "timeout") return { ok: false, message: t("nodeFiles.timeout") };
  if (result.ok && result.status === "failed") return { ok: false, message: String(result.error ?? "") };
  const problem = resultProblem(result, "read");
  if (problem !== null) return { ok: false, message: problem };
  try {
    return { ok: true, value: JSON.parse(String(result.content)) };
  } catch {
    return { ok: false, message: "" };
  }
}

