// What a file that stays on a node of this computer can do from its card:
// open with the system, show in its folder, or be read for display. Off
// that computer (or outside the desktop shell) the native side does not
// match the node, which is the only sign the page gets that it is remote.
import type { HubConfig } from "#/hub/config";
import { openLocalNodeFile, readLocalNodeBinary, revealLocalNodeFile, type BinaryResult, type OpenResult, type RevealResult } from "#/local/attachments";

// Local images drawn in a row are read whole; a bigger one shows as a card.
export const LOCAL_IMAGE_READ_MAX_BYTES = 32 * 1048576;

export type LocalOutcome = { kind: "ok" } | { kind: "remote" } | { kind: "blocked" } | { kind: "missing"; message: string } | { kind: "failed"; message: string };

export function localOutcome(result: OpenResult | RevealResult | BinaryResult): LocalOutcome {
  if (!result.matched) return { kind: "remote" };
  if (result.ok) return { kind: "ok" };
  if ("blockedReason" in result && result.blockedReason) return { kind: "blocked" };
  if ("exists" in result && !result.exists) return { kind: "missing", message: result.message };
  return { kind: "failed", message: result.message };
}

// The card's line for an outcome: a text key and its parameters, or null.
export function localOutcomeText(outcome: LocalOutcome, action: "open" | "reveal" | "image"): { key: string; params?: Record<string, string> } | null {
  switch (outcome.kind) {
    case "ok":
      return null;
    case "remote":
      return { key: "chat.file.localOnlyRemote" };
    case "blocked":
      return { key: "chat.file.localOpenBlocked" };
    case "missing":
      return action === "image" ? { key: "chat.file.localImageMissing" } : { key: "chat.file.localOpenFailed", params: { error: outcome.message } };
    case "failed":
      return action === "reveal" ? { key: "chat.file.revealFailed", params: { error: outcome.message } } : { key: "chat.file.localOpenFailed", params: { error: outcome.message } };
  }
}

export interface LocalFileRef {
  localNodeId?: string;
  localRelPath?: string;
}

export const openLocalFile = async (cfg: HubConfig, a: LocalFileRef) => localOutcome(await openLocalNodeFile(cfg, a.localNodeId, a.localRelPath ?? ""));
export const revealLocalFile = async (cfg: HubConfig, a: LocalFileRef) => localOutcome(await revealLocalNodeFile(cfg, a.localNodeId, a.localRelPath ?? ""));

export async function readLocalImage(cfg: HubConfig, a: LocalFileRef): Promise<{ blob: Blob } | { outcome: LocalOutcome }> {
  const result = await readLocalNodeBinary(cfg, a.localNodeId, a.localRelPath ?? "", LOCAL_IMAGE_READ_MAX_BYTES);
  if (result.matched && result.ok) return { blob: new Blob([result.bytes as Uint8Array<ArrayBuffer>], { type: result.mime }) };
  return { outcome: localOutcome(result) };
}
