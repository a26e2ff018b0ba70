// Reading a node's folders and files: straight from the disk when the node
// runs on this machine, else as node requests through the Hub, one at a
// time per view.
import type { HubConfig } from "#/hub/config";
import { listNodeFiles, readNodeFile, type NodeTarget, type RequestReply } from "#/hub/nodeOps";
import { requestIdToFollow, resultProblem, waitForRulesFileResult } from "#/hub/nodeRequest";
import { t } from "#/i18n/translate";
import { listLocalNodeFiles, readLocalNodeFile } from "#/local/nodes";
import { filesStatusMessage, parseListing, parseNodeFile, type Listing, type NodeFile } from "./rules";

export type Read<T> = { ok: true; value: T; local: boolean } | { ok: false; message: string; local: boolean };

export interface FilesReader {
  listing(path: string, options?: { fresh?: boolean }): Promise<Read<Listing>>;
  file(path: string, options?: { fresh?: boolean }): Promise<Read<NodeFile>>;
}

async function viaHub<T>(cfg: HubConfig, ask: () => Promise<RequestReply>, parse: (content: unknown) => T | null, unparsable: string, signal: AbortSignal): Promise<Read<T>> {
  for (let round = 0; round < 2; round++) {
    const reply = await ask();
    if (!reply.ok && reply.existing_request_id) {
      await waitForRulesFileResult(cfg, reply.existing_request_id, { signal });
      continue;
    }
    const rid = requestIdToFollow(reply);
    if (!rid) return { ok: false, local: false, message: (!reply.ok && reply.error) || t("nodeFiles.err.empty") };
    const result = await waitForRulesFileResult(cfg, rid, { signal });
    if (result.ok && result.status !== "done" && result.status !== undefined && ["failed", "timeout", "pending", "in_progress"].includes(result.status)) {
      return { ok: false, local: false, message: filesStatusMessage(result) ?? "" };
    }
    const problem = resultProblem(result, "read");
    if (problem !== null) return { ok: false, local: false, message: problem };
    const value = parse(result.content);
    return value ? { ok: true, local: false, value } : { ok: false, local: false, message: unparsable };
  }
  return { ok: false, local: false, message: t("nodeOps.filesBusy") };
}

export function createFilesReader(cfg: HubConfig, nodeId: string | null, target: NodeTarget | null, signal: AbortSignal): FilesReader {
  // The Hub's requests of one view go one after another.
  let chain: Promise<unknown> = Promise.resolve();
  const queued = <T>(run: () => Promise<T>): Promise<T> => {
    const next = chain.then(run, run);
    chain = next.catch(() => {});
    return next;
  };
  const noTarget = (): Read<never> => ({ ok: false, local: false, message: t("nodeLogs.noTarget") });
  return {
    async listing(path, options = {}) {
      if (nodeId) {
        const local = await listLocalNodeFiles(cfg, nodeId, path, { bypassCache: options.fresh });
        if (local.matched) {
          if (!local.ok) return { ok: false, local: true, message: local.message };
          const listing = parseListing(local.listing);
          return listing ? { ok: true, local: true, value: listing } : { ok: false, local: true, message: t("nodeFiles.err.listUnparsable") };
        }
      }
      if (!target) return noTarget();
      return queued(() => viaHub(cfg, () => listNodeFiles(cfg, target, path), parseListing, t("nodeFiles.err.listUnparsable"), signal));
    },
    async file(path, options = {}) {
      if (nodeId) {
        const local = await readLocalNodeFile(cfg, nodeId, path, { bypassCache: options.fresh });
        if (local.matched) {
          if (!local.ok) return { ok: false, local: true, message: local.message };
          const file = parseNodeFile(local.file);
          return file ? { ok: true, local: true, value: file } : { ok: false, local: true, message: t("nodeFiles.err.fileUnparsable") };
        }
      }
      if (!target) return noTarget();
      return queued(() => viaHub(cfg, () => readNodeFile(cfg, target, path), parseNodeFile, t("nodeFiles.err.fileUnparsable"), signal));
    },
  };
}
