// What a row shows as attachments: for a sent row its metadata attachments
// and text references, for a reply its reply attachments and references in
// the answer; a local row its outbox items with their upload state.
import type { ChatRow } from "../model/chatRow";
import type { OutboxAttachment } from "../outbox/entry";
import { isDraftImage, isDraftVideo, isPlayableAudio } from "./kinds";
import type { FileMetadata } from "./metadataRules";
import { mergeAttachmentWithMetadata, needsMetadataLookup } from "./metadataRules";
import { parseAttachmentRefs, parseMetaAttachmentRefs, parseMetaReplyAttachmentRefs, type AttachmentRef } from "./refs";

export type UploadState = "queued" | "uploading" | "done" | "failed";

export interface ShownAttachment {
  key: string;
  fileId?: string;
  name: string;
  mime: string;
  size?: number;
  isImage: boolean;
  isVideo: boolean;
  isAudio: boolean;
  // server + "/api/files/" + id for Hub files; a local object address otherwise.
  uri?: string;
  needsAuth: boolean;
  localOnly?: boolean;
  localRelPath?: string;
  localNodeId?: string;
  upload?: UploadState;
  lookup: boolean;
}

export type RowSide = "sent" | "reply";

const fileUri = (serverUrl: string, id: string) => serverUrl.replace(/\/+$/, "") + "/api/files/" + encodeURIComponent(id);

function fromRef(ref: AttachmentRef, serverUrl: string, meta: (id: string) => FileMetadata | null): ShownAttachment {
  const merged = mergeAttachmentWithMetadata(ref, ref.localOnly ? null : meta(ref.fileId));
  const out: ShownAttachment = {
    key: ref.fileId,
    name: merged.name,
    mime: merged.mime,
    isImage: merged.isImage,
    isVideo: merged.isVideo,
    isAudio: merged.isAudio,
    needsAuth: !ref.localOnly,
    lookup: needsMetadataLookup(ref) && !meta(ref.fileId),
  };
  if (merged.size !== undefined) out.size = merged.size;
  if (!ref.localOnly) {
    out.fileId = ref.fileId;
    out.uri = fileUri(serverUrl, ref.fileId);
  } else Object.assign(out, { localOnly: true, localRelPath: ref.localRelPath, localNodeId: ref.localNodeId });
  return out;
}

function metaOf(row: ChatRow): unknown {
  return row.meta ?? row.meta_json ?? null;
}

export function rowAttachmentRefs(row: ChatRow, side: RowSide, serverUrl: string): AttachmentRef[] {
  const text = side === "sent" ? (row.content ?? "") : row.result || row.reply || "";
  const fromMeta = side === "sent" ? parseMetaAttachmentRefs(metaOf(row)) : parseMetaReplyAttachmentRefs(metaOf(row));
  const out = [...fromMeta];
  for (const ref of parseAttachmentRefs(text, serverUrl)) {
    const known = out.find((r) => r.fileId === ref.fileId);
    if (!known) out.push(ref);
    else if (!known.mime && ref.mime) known.mime = ref.mime;
  }
  return out;
}

export function rowAttachments(row: ChatRow, side: RowSide, serverUrl: string, meta: (id: string) => FileMetadata | null): ShownAttachment[] {
  if (row._localId) return side === "sent" ? localAttachments(row, serverUrl) : [];
  return rowAttachmentRefs(row, side, serverUrl).map((ref) => fromRef(ref, serverUrl, meta));
}

function localAttachments(row: ChatRow, serverUrl: string): ShownAttachment[] {
  const items = (Array.isArray(row._imgs) ? row._imgs : []) as OutboxAttachment[];
  const states = (row._uploadStates ?? []) as UploadState[];
  return items.map((a, i) => {
    const up = a.uploaded?.up;
    const name = a.uploaded?.name || a.fileName || `第 ${i + 1} 个`;
    const mime = a.uploaded?.mime || a.mimeType || "";
    const video = isDraftVideo(name, mime);
    const out: ShownAttachment = {
      key: up?.file_id || a.uri || `${row._localId}:${i}`,
      name,
      mime,
      isImage: !video && isDraftImage(name, mime),
      isVideo: video,
      isAudio: isPlayableAudio(name, mime),
      needsAuth: !!up?.file_id,
      lookup: false,
      upload: up ? "done" : (states[i] ?? (row._failed ? "failed" : "queued")),
    };
    if (typeof a.fileSize === "number") out.size = a.fileSize;
    if (up?.file_id) Object.assign(out, { fileId: up.file_id, uri: fileUri(serverUrl, up.file_id) });
    else if (a.uri) out.uri = a.uri;
    return out;
  });
}
