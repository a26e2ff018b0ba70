// Sending to an agent node on this computer: its files may be far larger
// than the Hub takes, because a file too big for the Hub is written into
// the node's workspace natively and the message names its path. The node
// is the one the local node store knows for this account (never a guess
// from how the name looks).
import type { HubConfig } from "#/hub/config";
import { stageLocalNodeAttachment } from "#/local/attachments";
import { buildTaskAttachment, localAttachmentTextHint, MAX_LOCAL_STAGE_BYTES, MAX_UPLOAD_BYTES } from "#/local/attachmentRules";
import { canInvokeLocal } from "#/local/invoker";
import { findLocalNodeIdForScope } from "#/local/nodes";
import { localNodeLogsScope } from "#/local/scope";
import type { UploadedFile } from "../outbox/entry";

export function conversationLocalNode(cfg: HubConfig, alias: string): string | null {
  if (!canInvokeLocal()) return null;
  return findLocalNodeIdForScope(localNodeLogsScope(cfg), alias);
}

// Files up to the Hub's limit still go through the Hub, where every reader
// of the conversation can open them; only bigger ones stay on this computer.
export const stagesLocally = (nodeId: string | null, size: number): boolean => !!nodeId && size > MAX_UPLOAD_BYTES && size <= MAX_LOCAL_STAGE_BYTES;

export async function stageForLocalNode(cfg: HubConfig, nodeId: string, file: Blob, name: string, mime: string): Promise<{ name: string; mime: string; up: UploadedFile } | null> {
  const staged = await stageLocalNodeAttachment(cfg, nodeId, { fileName: name, mime, blob: file });
  // Not reachable here after all: the Hub path decides.
  if (!staged.matched) return null;
  if (!staged.ok) throw new Error(staged.message);
  return {
    name: staged.name,
    mime: staged.mime,
    up: { path: staged.localRelPath, url: "", size: staged.size || file.size, mime: staged.mime, local_rel_path: staged.localRelPath, local_only: true, local_node_id: staged.localNodeId },
  };
}

export function localTaskAttachment(name: string, up: UploadedFile): Record<string, unknown> {
  return buildTaskAttachment({ name, mime: up.mime, size: up.size, localRelPath: up.local_rel_path ?? up.path, localNodeId: up.local_node_id ?? null, localOnly: true });
}

export const localUploadHint = (name: string, up: UploadedFile): string => localAttachmentTextHint(name, up.mime, up.local_rel_path ?? up.path, up.size);
