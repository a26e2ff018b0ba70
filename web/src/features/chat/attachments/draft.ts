// The composer's attachment queue: how many items a message may carry, what
// a picked batch adds, and what blocks a send. Pure; texts are assembled here
// because the outbox keeps them as written.
import { MAX_LOCAL_STAGE_BYTES, MAX_UPLOAD_BYTES } from "#/local/attachmentRules";
import { isDraftImage, isDraftVideo } from "./kinds";
import { willCompressBeforeUpload } from "./compression";

export const MAX_DRAFT_IMAGES = 9;
export const MAX_DRAFT_ATTACHMENTS = 20;
export { MAX_UPLOAD_BYTES };

export interface DraftItem {
  uri: string;
  fileName: string;
  mimeType: string;
  fileSize?: number;
  width?: number;
  height?: number;
  durationMs?: number;
  file?: Blob;
}

export const isImageItem = (item: Pick<DraftItem, "fileName" | "mimeType">) => isDraftImage(item.fileName, item.mimeType);
export const isVideoItem = (item: Pick<DraftItem, "fileName" | "mimeType">) => isDraftVideo(item.fileName, item.mimeType);

export function remainingImageSlots(draft: readonly DraftItem[]): number {
  const images = draft.filter(isImageItem).length;
  return Math.max(0, Math.min(MAX_DRAFT_IMAGES - images, MAX_DRAFT_ATTACHMENTS - draft.length));
}

export function addToDraft(
  draft: readonly DraftItem[],
  picked: readonly DraftItem[],
): { next: DraftItem[]; accepted: DraftItem[]; rejected: DraftItem[]; notice: string } {
  const next = [...draft];
  const accepted: DraftItem[] = [];
  let imagesRefused = 0;
  let itemsRefused = 0;
  let images = draft.filter(isImageItem).length;
  for (const item of picked) {
    if (next.length >= MAX_DRAFT_ATTACHMENTS) {
      itemsRefused++;
      continue;
    }
    if (isImageItem(item)) {
      if (images >= MAX_DRAFT_IMAGES) {
        imagesRefused++;
        continue;
      }
      images++;
    }
    next.push(item);
    accepted.push(item);
  }
  const notices: string[] = [];
  if (imagesRefused) notices.push(`最多选择 ${MAX_DRAFT_IMAGES} 张图片，已忽略 ${imagesRefused} 张`);
  if (itemsRefused) notices.push(`一条消息最多 ${MAX_DRAFT_ATTACHMENTS} 个附件，已忽略 ${itemsRefused} 个`);
  const rejected = picked.filter((p) => !accepted.includes(p));
  return { next, accepted, rejected, notice: notices.join("；") };
}

export const removeFromDraft = (draft: readonly DraftItem[], uri: string): DraftItem[] => draft.filter((d) => d.uri !== uri);

export function draftCountLabel(draft: readonly DraftItem[]): string {
  const images = draft.filter(isImageItem).length;
  const videos = draft.filter(isVideoItem).length;
  const files = draft.length - images - videos;
  const parts: string[] = [];
  if (images) parts.push(`${images}/${MAX_DRAFT_IMAGES} 张图片`);
  if (videos) parts.push(`${videos} 个视频`);
  if (files) parts.push(`${files} 个文件`);
  return parts.join(" · ");
}

const mb = (bytes: number) => (bytes / 1048576).toFixed(1);
export const limitMb = (limit: number) => Math.round(limit / 1048576);

export function oversizeMessage(item: Pick<DraftItem, "fileName" | "fileSize">, limit: number): string {
  return `「${item.fileName}」${mb(item.fileSize ?? 0)}MB，超过 ${limitMb(limit)}MB 上限`;
}

// The size limit of one file in this send.
export function sendLimitBytes(input: { localNode: boolean; hubMaxFileBytes?: number | null }): number {
  if (input.localNode) return MAX_LOCAL_STAGE_BYTES;
  const hub = input.hubMaxFileBytes;
  return typeof hub === "number" && hub > MAX_UPLOAD_BYTES ? hub : MAX_UPLOAD_BYTES;
}

export function sendBlocker(draft: readonly DraftItem[], options: { limit: number; uncompressed?: boolean }): string | null {
  const images = draft.filter(isImageItem).length;
  if (images > MAX_DRAFT_IMAGES) return `最多选择 ${MAX_DRAFT_IMAGES} 张图片`;
  if (draft.length > MAX_DRAFT_ATTACHMENTS) return `一条消息最多 ${MAX_DRAFT_ATTACHMENTS} 个附件`;
  const over = draft.filter(
    (item) =>
      (item.fileSize ?? 0) > options.limit &&
      !willCompressBeforeUpload({ type: item.mimeType, name: item.fileName, width: item.width, height: item.height, bytes: item.fileSize ?? 0, uncompressed: !!options.uncompressed }),
  );
  if (!over.length) return null;
  return over.map((item) => oversizeMessage(item, options.limit)).join("；") + "。请移除后再发送";
}
