import { base64ToBytes as decodeBase64, bytesToBase64 } from "#/hub/base64";
import type { HubConfig } from "#/platform/hubConfig";
import {
  derivedLocalFileId,
  isSyntheticLocalFileId,
  LOCAL_OPEN_BLOCKED_MESSAGE,
  LOCAL_STAGE_CHUNK_BYTES,
  MAX_LOCAL_BINARY_READ_BYTES,
  MAX_LOCAL_STAGE_BYTES,
} from "./attachmentRules";
import { canInvokeLocal, isRecord, localInvoke, trimmed, type LocalCommand } from "./invoker";
import { showablePathMessage } from "./nativeText";
import { nodeRequestFields } from "./nodes";
import { lastSegment, normalizeLocalRelPath, normalizeNodeId } from "./paths";
import { isUsableSession } from "./scope";

// Files of a node on this machine: staging a chat attachment into its
// workspace, reading one back, opening or revealing it with the system, and
// the files its replies left. Requests and replies carry the Hub token or a
// file's bytes: none of them is ever logged.

export const LOCAL_STAGE_COMMAND = "stage_local_node_attachment";
export const LOCAL_BINARY_COMMAND = "read_local_node_binary";
export const LOCAL_OPEN_COMMAND = "open_local_node_file";
export const LOCAL_REVEAL_COMMAND = "reveal_local_node_file";
export const LOCAL_REPLY_INDEX_COMMAND = "read_local_node_reply_attachments";
export const LOCAL_STAGE_LIMIT_MESSAGE = "文件超过本机直传 200MB 上限";
const MAX_REPLY_TASKS = 50;
const MAX_REPLY_ENTRIES_READ = 20;
const MAX_INDEX_TASK_IDS = 200;

export const base64ToBytes = decodeBase64;

export interface LocalReplyAttachment {
  fileId: string;
  name: string;
  mime?: string;
  size?: number;
  localRelPath: string;
  localNodeId: string;
  localOnly?: boolean;
}

type Failure = { matched: false } | { matched: true; ok: false; message: string };

interface Located {
  cfg: HubConfig;
  nodeId: string;
}
function locate(cfg: HubConfig | null | undefined, nodeId: unknown): Located | null {
  const id = normalizeNodeId(nodeId);
  return canInvokeLocal() && isUsableSession(cfg) && id !== null ? { cfg, nodeId: id } : null;
}

async function call(cmd: LocalCommand, where: Located, fields: Record<string, unknown>): Promise<Record<string, unknown> | null> {
  try {
    const reply = await localInvoke(cmd, { ...nodeRequestFields(where.cfg, where.nodeId), ...fields });
    return isRecord(reply) ? reply : null;
  } catch {
    return null;
  }
}

const message = (reply: Record<string, unknown> | null, fallback: string) => showablePathMessage(reply?.error) ?? fallback;

// ---- staging -------------------------------------------------------------

export type StageResult =
  | Failure
  | { matched: true; ok: true; localRelPath: string; localNodeId: string; name: string; mime: string; size: number; sha256: string };

interface StageInput {
  fileName?: string | null;
  mime?: string | null;
  blob?: Blob | null;
  bytes?: Uint8Array | null;
}

const randomBase36 = () => Array.from({ length: 8 }, () => Math.floor(Math.random() * 36).toString(36)).join("");

function stagedResult(reply: Record<string, unknown> | null, where: Located, input: StageInput, fileName: string): StageResult {
  if (!reply || reply.matched !== true) return { matched: false };
  if (reply.ok !== true) return { matched: true, ok: false, message: message(reply, "本机直传落盘失败，请重试") };
  const path = normalizeLocalRelPath(reply.local_rel_path);
  const sha256 = trimmed(reply.sha256);
  if (!path || !sha256) return { matched: true, ok: false, message: "本机直传返回信息不完整，请重试" };
  return {
    matched: true,
    ok: true,
    localRelPath: path,
    localNodeId: trimmed(reply.local_node_id) || where.nodeId,
    name: trimmed(reply.name) || fileName,
    mime: trimmed(reply.mime) || trimmed(input.mime) || "application/octet-stream",
    size: typeof reply.size === "number" && Number.isFinite(reply.size) ? reply.size : 0,
    sha256,
  };
}

export async function stageLocalNodeAttachment(cfg: HubConfig | null | undefined, nodeId: unknown, input: StageInput): Promise<StageResult> {
  const where = locate(cfg, nodeId);
  if (!where) return { matched: false };
  const fileName = trimmed(input.fileName) || "attachment.bin";
  const base = { file_name: fileName, mime: trimmed(input.mime) || null };
  const blob = input.blob;
  if (blob && !input.bytes && blob.size > LOCAL_STAGE_CHUNK_BYTES) {
    // Refused before a byte is read.
    if (blob.size > MAX_LOCAL_STAGE_BYTES) return { matched: true, ok: false, message: LOCAL_STAGE_LIMIT_MESSAGE };
    const session = `st_${Date.now().toString(36)}_${randomBase36()}`;
    let reply: Record<string, unknown> | null = null;
    for (let offset = 0; offset < blob.size; offset += LOCAL_STAGE_CHUNK_BYTES) {
      let chunk: Uint8Array;
      try {
        chunk = new Uint8Array(await blob.slice(offset, offset + LOCAL_STAGE_CHUNK_BYTES).arrayBuffer());
      } catch {
        return { matched: true, ok: false, message: "无法读取待发送附件字节" };
      }
      const finish = offset + LOCAL_STAGE_CHUNK_BYTES >= blob.size;
      // Each chunk is Base64 on its own, padding included.
      reply = await call(LOCAL_STAGE_COMMAND, where, { ...base, stage_session_id: session, chunk_base64: bytesToBase64(chunk), finish });
      if (!reply || reply.matched !== true) return { matched: false };
      if (reply.ok !== true) return { matched: true, ok: false, message: message(reply, "本机直传写入失败，请重试") };
    }
    return stagedResult(reply, where, input, fileName);
  }
  let bytes = input.bytes ?? null;
  if (!bytes && blob) {
    if (blob.size > MAX_LOCAL_STAGE_BYTES) return { matched: true, ok: false, message: LOCAL_STAGE_LIMIT_MESSAGE };
    try {
      bytes = new Uint8Array(await blob.arrayBuffer());
    } catch {
      bytes = null;
    }
  }
  if (!bytes) return { matched: true, ok: false, message: "无法读取待发送附件字节" };
  if (bytes.length > MAX_LOCAL_STAGE_BYTES) return { matched: true, ok: false, message: LOCAL_STAGE_LIMIT_MESSAGE };
  return stagedResult(await call(LOCAL_STAGE_COMMAND, where, { ...base, bytes_base64: bytesToBase64(bytes) }), where, input, fileName);
}

// ---- reading, opening, revealing -----------------------------------------

export type BinaryResult = Failure | { matched: true; ok: false; exists: boolean; message: string } | { matched: true; ok: true; name: string; mime: string; size: number; bytes: Uint8Array };

export async function readLocalNodeBinary(cfg: HubConfig | null | undefined, nodeId: unknown, relPath: string, maxBytes?: number): Promise<BinaryResult> {
  const where = locate(cfg, nodeId);
  if (!where) return { matched: false };
  const path = normalizeLocalRelPath(relPath);
  if (!path) return { matched: true, ok: false, exists: false, message: "本机附件路径不合法" };
  const limit = typeof maxBytes === "number" && maxBytes > 0 ? Math.floor(Math.min(maxBytes, MAX_LOCAL_BINARY_READ_BYTES)) : null;
  const reply = await call(LOCAL_BINARY_COMMAND, where, { local_rel_path: path, max_bytes: limit });
  if (!reply || reply.matched !== true) return { matched: false };
  if (reply.ok !== true || typeof reply.bytes_base64 !== "string") {
    const exists = reply.exists === true;
    return { matched: true, ok: false, exists, message: message(reply, exists ? "无法读取本机文件" : "本机文件不存在或已移走") };
  }
  let bytes: Uint8Array;
  try {
    bytes = decodeBase64(reply.bytes_base64);
  } catch {
    return { matched: true, ok: false, exists: true, message: "无法读取本机文件" };
  }
  return {
    matched: true,
    ok: true,
    name: trimmed(reply.name) || lastSegment(path) || "file",
    mime: trimmed(reply.mime) || "application/octet-stream",
    size: typeof reply.size === "number" && Number.isFinite(reply.size) ? reply.size : bytes.length,
    bytes,
  };
}

export type OpenResult = Failure | { matched: true; ok: true } | { matched: true; ok: false; exists: boolean; blockedReason: string | null; message: string };

export async function openLocalNodeFile(cfg: HubConfig | null | undefined, nodeId: unknown, relPath: string): Promise<OpenResult> {
  const where = locate(cfg, nodeId);
  if (!where) return { matched: false };
  const path = normalizeLocalRelPath(relPath);
  if (!path) return { matched: true, ok: false, exists: false, blockedReason: null, message: "文件路径不合法，无法打开" };
  const reply = await call(LOCAL_OPEN_COMMAND, where, { local_rel_path: path });
  if (!reply || reply.matched !== true) return { matched: false };
  if (reply.ok === true) return { matched: true, ok: true };
  // The native verdict wins over the interface's guess by name.
  const blockedReason = trimmed(reply.blocked_reason) || null;
  return {
    matched: true,
    ok: false,
    exists: reply.exists === true,
    blockedReason,
    message: blockedReason === "executable" ? LOCAL_OPEN_BLOCKED_MESSAGE : message(reply, "无法用系统默认应用打开该文件"),
  };
}

export type RevealResult = Failure | { matched: true; ok: true };

export async function revealLocalNodeFile(cfg: HubConfig | null | undefined, nodeId: unknown, relPath: string): Promise<RevealResult> {
  const where = locate(cfg, nodeId);
  if (!where) return { matched: false };
  // Revealing the workspace itself is allowed: the empty path is its root.
  const path = relPath.trim() === "" ? "" : normalizeLocalRelPath(relPath);
  if (path === null) return { matched: true, ok: false, message: "文件路径不合法，无法定位" };
  const reply = await call(LOCAL_REVEAL_COMMAND, where, { local_rel_path: path });
  if (!reply || reply.matched !== true) return { matched: false };
  return reply.ok === true ? { matched: true, ok: true } : { matched: true, ok: false, message: message(reply, "无法在文件夹中显示该文件") };
}

// ---- reply attachments ---------------------------------------------------

function extractEntries(list: unknown, nodeId: string): LocalReplyAttachment[] {
  if (!Array.isArray(list)) return [];
  const out: LocalReplyAttachment[] = [];
  const paths = new Set<string>();
  for (const entry of list.slice(0, MAX_REPLY_ENTRIES_READ)) {
    if (!isRecord(entry)) continue;
    const path = normalizeLocalRelPath(entry.local_rel_path);
    if (!path || trimmed(entry.local_node_id) !== nodeId || paths.has(path)) continue;
    paths.add(path);
    const given = trimmed(entry.file_id);
    const usable = /^[A-Za-z0-9_-]{8,64}$/.test(given) && !isSyntheticLocalFileId(given);
    const item: LocalReplyAttachment = {
      fileId: usable ? given : derivedLocalFileId(path),
      name: trimmed(entry.name) || lastSegment(path) || "attachment",
      localRelPath: path,
      localNodeId: nodeId,
    };
    if (entry.local_only === true || !usable) item.localOnly = true;
    const mime = trimmed(entry.mime);
    if (mime) item.mime = mime;
    if (typeof entry.size === "number" && Number.isFinite(entry.size) && entry.size >= 0) item.size = Math.floor(entry.size);
    out.push(item);
  }
  return out;
}

export function extractLocalIpcTaskCompletedAttachments(event: { taskId?: string | null; data?: Record<string, unknown> } | null | undefined, nodeId: string | null | undefined): {
  taskId: string;
  attachments: LocalReplyAttachment[];
} | null {
  const id = trimmed(nodeId);
  const data = isRecord(event?.data) ? event.data : {};
  const taskId = trimmed(event?.taskId) || trimmed(data.task_id);
  const list = Array.isArray(data.reply_attachments) ? data.reply_attachments : data.attachments;
  if (!id || !taskId || !Array.isArray(list)) return null;
  return { taskId, attachments: extractEntries(list, id) };
}

let replyScope = "";
const replyMemory = new Map<string, LocalReplyAttachment[]>();

export function activateLocalIpcReplyAttachmentsScope(scope: string): void {
  if (scope.trim() === replyScope) return;
  replyScope = scope.trim();
  replyMemory.clear();
}

export function recordLocalIpcReplyAttachments(scope: string, taskId: string, attachments: readonly LocalReplyAttachment[]): void {
  activateLocalIpcReplyAttachmentsScope(scope);
  const task = taskId.trim();
  if (!task) return;
  const list = [...(replyMemory.get(task) ?? [])];
  for (const a of attachments) {
    const dup = list.some(
      (b) => (b.localRelPath === a.localRelPath && b.localNodeId === a.localNodeId) || (!isSyntheticLocalFileId(a.fileId) && b.fileId === a.fileId),
    );
    if (!dup) list.push(a);
  }
  replyMemory.delete(task);
  replyMemory.set(task, list);
  while (replyMemory.size > MAX_REPLY_TASKS) replyMemory.delete(replyMemory.keys().next().value as string);
}

export const getLocalIpcReplyAttachments = (taskId: string): LocalReplyAttachment[] => [...(replyMemory.get(taskId.trim()) ?? [])];

export type ReplyIndexResult = Failure | { matched: true; ok: true; tasks: Record<string, LocalReplyAttachment[]> };

export async function readLocalNodeReplyAttachments(cfg: HubConfig | null | undefined, nodeId: unknown, taskIds?: readonly string[]): Promise<ReplyIndexResult> {
  const where = locate(cfg, nodeId);
  if (!where) return { matched: false };
  const ids = (taskIds ?? []).map(trimmed).filter(Boolean).slice(0, MAX_INDEX_TASK_IDS);
  const reply = await call(LOCAL_REPLY_INDEX_COMMAND, where, ids.length ? { task_ids: ids } : {});
  if (!reply || reply.matched !== true) return { matched: false };
  if (reply.ok !== true) return { matched: true, ok: false, message: message(reply, "无法读取本机回复附件索引") };
  const tasks: Record<string, LocalReplyAttachment[]> = {};
  for (const [task, list] of Object.entries(isRecord(reply.tasks) ? reply.tasks : {})) {
    if (!task.trim() || !Array.isArray(list)) continue;
    const attachments = extractEntries(list, where.nodeId);
    if (attachments.length) tasks[task.trim()] = attachments;
  }
  return { matched: true, ok: true, tasks };
}
