import type { HubConfig } from "#/hub/config";
import type { AppFetchInit } from "#/hub/http";
import type { DirectUploadOutcome, DirectUploadRequest } from "#/hub/uploads/direct";
import { prepareForUpload, type PreparedFile } from "../attachments/compressImage";
import { stageForLocalNode, stagesLocally } from "../attachments/localSend";
import { uploadAttachment } from "../attachments/upload";
import type { OutboxEntry, UploadedFile } from "./entry";
import type { Uploader } from "./pipeline";

// An attachment whose picked file is gone (a restart keeps only its
// descriptor) fails with this text and stays in the outbox.
export const HUB_UPLOAD_UNAVAILABLE = "hub_upload_unavailable";

export interface UploadableFile {
  name: string;
  type: string;
  arrayBuffer(): Promise<ArrayBuffer>;
}

const isUploadable = (v: unknown): v is UploadableFile =>
  !!v && typeof v === "object" && typeof (v as UploadableFile).arrayBuffer === "function" && typeof (v as UploadableFile).name === "string";

type Uploaded = { name: string; mime: string; up: UploadedFile };
export type UploadCache = WeakMap<object, Map<string, Promise<Uploaded>>>;

// One upload per server, picked file and uncompressed flag for the page's
// lifetime: a resend, or the same file in a second message, reuses it.
const pageUploads: UploadCache = new WeakMap();

export interface HubUploaderOptions {
  upload?: (request: DirectUploadRequest) => Promise<DirectUploadOutcome>;
  fetch?: (url: string, init: AppFetchInit) => Promise<Response>;
  directStorageEnabled?: () => boolean | null;
  prepare?: (file: UploadableFile, original: boolean) => Promise<PreparedFile>;
  cache?: UploadCache;
  // The conversation's node when it runs on this computer.
  localNode?: () => string | null;
  stageLocal?: typeof stageForLocalNode;
  purpose?: string;
}

const asIs = async (file: UploadableFile): Promise<PreparedFile> => ({ bytes: new Uint8Array(await file.arrayBuffer()), name: file.name, mime: file.type });

export function createHubUploader(c: HubConfig, options: HubUploaderOptions = {}): Uploader {
  const done = options.cache ?? pageUploads;
  const prepare =
    options.prepare ?? ((file: UploadableFile, original: boolean) => (file instanceof Blob ? prepareForUpload(file as Blob & { name?: string }, original) : asIs(file)));
  return {
    upload(entry: OutboxEntry, index: number, live: unknown) {
      if (!isUploadable(live)) return Promise.reject(new Error(HUB_UPLOAD_UNAVAILABLE));
      const key = c.serverUrl + "\n" + (entry.original ? "original" : "compressed");
      let perFile = done.get(live);
      if (!perFile) done.set(live, (perFile = new Map()));
      const known = perFile.get(key);
      if (known) return known;
      const attachment = entry.attachments[index];
      const running = (async (): Promise<Uploaded> => {
        const node = options.localNode?.() ?? null;
        if (live instanceof Blob && stagesLocally(node, live.size)) {
          const staged = await (options.stageLocal ?? stageForLocalNode)(c, node as string, live, live.name || attachment?.fileName || "", live.type || attachment?.mimeType || "");
          if (staged) return staged;
        }
        const ready = await prepare(live, entry.original);
        const mime = ready.mime || attachment?.mimeType || "application/octet-stream";
        const name = ready.name || attachment?.fileName || "";
        const up = await uploadAttachment(c, { bytes: ready.bytes, name, mime }, { direct: options.upload, fetch: options.fetch, directStorageEnabled: options.directStorageEnabled, purpose: options.purpose });
        return { name, mime: up.mime || mime, up };
      })();
      perFile.set(key, running);
      // A failed upload is tried afresh next time.
      running.catch(() => perFile.delete(key));
      return running;
    },
  };
}
