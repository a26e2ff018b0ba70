// Sending a prepared picture to the Hub and checking what it says it stored.
import { forgetAuthMeFor } from "#/hub/account/authMe";
import { HubRequestError } from "#/hub/account/request";
import type { HubConfig } from "#/hub/config";
import { appFetch, type FetchLike } from "#/hub/http";
import { hubPath } from "#/hub/path";
import { withAbortTimer } from "#/hub/timers";
import { isPngSignature } from "./imageHeader";
import { isAvatarUserId, isUploadedAvatarPathOf } from "./uploadedPath";
import { AVATAR_FILE_NAME, avatarFileProblem, avatarImageType } from "./uploadRules";

export const AVATAR_UPLOAD_TIMEOUT_MS = 120000;

// Error texts that the page matches.
export const AVATAR_IDENTITY_MISSING = "avatar_identity_missing";
export const AVATAR_UPLOAD_TIMEOUT = "avatar_upload_timeout";
export const AVATAR_UPLOAD_UNSUPPORTED = "avatar_upload_unsupported";
export const AVATAR_UPLOAD_FAILED = "avatar_upload_failed";
export const AVATAR_RECEIPT_MISMATCH = "avatar_receipt_mismatch";
export const AVATAR_FILE_REJECTED = "avatar_file_rejected";

// A refused file, with the rule it broke.
export class AvatarFileError extends Error {
  readonly problem: "type" | "size" | "decode";
  constructor(problem: "type" | "size" | "decode") {
    super(AVATAR_FILE_REJECTED);
    this.name = "AvatarFileError";
    this.problem = problem;
  }
}

export interface UploadDeps {
  fetch?: FetchLike;
  forget?: (cfg: Pick<HubConfig, "serverUrl" | "token">) => void;
}

export function checkUploadReceipt(answer: unknown, userId: string): string {
  const a = (typeof answer === "object" && answer !== null ? answer : {}) as Record<string, unknown>;
  if (a.ok !== true || a.user_id !== userId || !isUploadedAvatarPathOf(a.avatar_url, userId)) {
    throw new HubRequestError(AVATAR_RECEIPT_MISMATCH, 0);
  }
  return a.avatar_url as string;
}

async function readJson(response: Response): Promise<unknown> {
  try {
    return JSON.parse(await response.text());
  } catch {
    return null;
  }
}

export async function postUserAvatarWith(cfg: Pick<HubConfig, "serverUrl" | "token">, userId: string, file: File, deps: UploadDeps = {}): Promise<string> {
  if (!isAvatarUserId(userId)) throw new HubRequestError(AVATAR_IDENTITY_MISSING, 0);
  const problem = avatarFileProblem(file);
  if (problem) throw new AvatarFileError(problem);
  if (avatarImageType(file) !== "image/png" || !isPngSignature(new Uint8Array(await file.slice(0, 8).arrayBuffer()))) throw new AvatarFileError("type");
  const form = new FormData();
  form.append("file", file, AVATAR_FILE_NAME);
  const timer = withAbortTimer(AVATAR_UPLOAD_TIMEOUT_MS);
  let response: Response;
  try {
    // The body's own type carries the multipart boundary: no content type
    // of ours may replace it.
    response = await (deps.fetch ?? appFetch)(cfg.serverUrl.replace(/\/+$/, "") + hubPath(["api", "auth", "me", "avatar", "upload"]), {
      method: "POST",
      headers: { Authorization: `Bearer ${cfg.token}` },
      body: form,
      signal: timer.signal,
    });
  } catch (error) {
    if (timer.signal.aborted) throw new HubRequestError(AVATAR_UPLOAD_TIMEOUT, 0);
    throw error;
  } finally {
    timer.done();
  }
  if (response.status === 404 || response.status === 405) throw new HubRequestError(AVATAR_UPLOAD_UNSUPPORTED, response.status);
  if (response.status < 200 || response.status >= 300) throw new HubRequestError(AVATAR_UPLOAD_FAILED, response.status);
  const url = checkUploadReceipt(await readJson(response), userId);
  (deps.forget ?? forgetAuthMeFor)(cfg);
  return url;
}
