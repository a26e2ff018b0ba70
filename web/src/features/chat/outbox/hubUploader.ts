import type { HubConfig } from "#/hub/config";
import { tryDirectUploadBytes, type DirectUploadOutcome, type DirectUploadRequest } from "#/hub/uploads/direct";
import type { OutboxEntry, UploadedFile } from "./entry";
import type { Uploader } from "./pipeline";

// The Hub's own upload route is not offered by this client: an attachment
// that cannot go straight to storage fails with this text, and stays in the
// outbox for a later resend.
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
  cache?: UploadCache;
}

export function createHubUploader(c: HubConfig, options: HubUploaderOptions = {}): Uploader {
  const upload = options.upload ?? tryDirectUploadBytes;
  const done = options.cache ?? pageUploads;
  return {
    upload(entry: OutboxEntry, index: number, live: unknown) {
      if (!isUploadable(live)) return Promise.reject(new Error(HUB_UPLOAD_UNAVAILABLE));
      const key = c.serverUrl + "\n" + (entry.original ? "original" : "compressed");
      let perFile = done.get(live);
      if (!perFile) done.set(live, (perFile = new Map()));
      const known = perFile.get(key);
      if (known) return known;
      const attachment = entry.attachments[index];
      const mime = live.type || attachment?.mimeType || "application/octet-stream";
      const name = live.name || attachment?.fileName || "";
      const running = (async (): Promise<Uploaded> => {
        const bytes = new Uint8Array(await live.arrayBuffer());
        const outcome = await upload({ serverUrl: c.serverUrl, token: c.token, networkId: c.networkId, bytes, name, mime, isPlainBrowser: false });
        if (outcome.kind === "uploaded") return { name, mime, up: outcome.file };
        throw new Error(outcome.kind === "error" ? outcome.message || outcome.error : HUB_UPLOAD_UNAVAILABLE);
      })();
      perFile.set(key, running);
      // A failed upload is tried afresh next time.
      running.catch(() => perFile.delete(key));
      return running;
    },
  };
}
